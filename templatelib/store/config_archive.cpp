// The archive branches of tConfigSource: loading the configuration member
// of a zip archive and saving the tree into a copy of the archive.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/archive_component.h"
#include "platform/clock.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/store/archive_factory.h"
#include "templatelib/store/attribute_glue.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/file_env.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/wide_text.h"
#include "templatelib/store/zball.h"

namespace {

constexpr const wchar_t* kLoaderComment = L"Brev Config File";
constexpr int32_t kBufferSlack = 4000;

float Seconds(int64_t from, int64_t to) {
  int64_t frequency = platform::HighResFrequency();
  if (frequency == 0) frequency = 1;
  return static_cast<float>(to - from) / static_cast<float>(frequency);
}

}  // namespace

bool tConfigSource<char>::CreateAttributeBuffer(platform::ArchiveComponent& component, int32_t size,
                                                char*& buffer) {
  buffer = nullptr;
  const int64_t reopenStart = platform::HighResCounter();
  component.CloseFile();
  component.OpenFile(kArchiveConfigMember, 0);
  const int64_t reopenEnd = platform::HighResCounter();
  DebugPrint("BrevTemplateLib::CreateAttributeBuffer() - Open/close took %f seconds\n",
             static_cast<double>(Seconds(reopenStart, reopenEnd)));

  if (size < 0 || size > INT32_MAX - kBufferSlack) return false;
  buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + kBufferSlack));
  if (buffer == nullptr) return false;
  buffer[0] = '\0';
  const int64_t readStart = platform::HighResCounter();
  int32_t count = 0;
  component.ReadBlock(buffer, size, &count);
  if (count >= 0) buffer[count <= size ? count : size] = '\0';
  const int64_t readEnd = platform::HighResCounter();
  DebugPrint("BrevTemplateLib::CreateAttributesBuffer() - Config file load took %f seconds with a buffer size of %d "
             "bytes\n",
             static_cast<double>(Seconds(readStart, readEnd)), static_cast<int>(size));
  return true;
}

tAttribute<char>* tConfigSource<char>::LoadArchive(const char* path) {
  std::unique_ptr<platform::ArchiveComponent> component = store::CreateArchiveComponent(/*initializeCom=*/false);
  if (component == nullptr) {
    DebugPrint("tConfigSource::LoadAttributesFromFile, failed to create BrevZLibInterface.ZlibObj\n");
    return nullptr;
  }
  const std::wstring archive = store::Widen(path);
  if (component->OpenArchive(archive.c_str(), 1, 0) != 0) {
    DebugPrint("tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface OpenArchive\n");
    return nullptr;
  }
  if (component->OpenFile(kArchiveConfigMember, 0) != 0) {
    DebugPrint("tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface OpenFile\n");
    component->CloseArchive(kLoaderComment);
    return nullptr;
  }
  std::wstring first;
  if (component->Zgets(&first, 128, 0) != 0) {
    DebugPrint("tConfigSource::LoadAttributesFromFile, failed in BrevZLibInterface Zgets. Illegal config file?\n");
    component->CloseArchive(kLoaderComment);
    return nullptr;
  }
  if (line_.Assign(store::Narrow(first.c_str()).c_str()) != kS_OK || !IsRootLine(line_.c_str())) {
    component->CloseArchive(kLoaderComment);
    return nullptr;
  }
  Attribute* root = NewRoot();
  if (root == nullptr) {
    component->CloseArchive(kLoaderComment);
    return nullptr;
  }

  int32_t size = 0;
  component->GetSize(&size);
  char* buffer = nullptr;
  if (!CreateAttributeBuffer(*component, size, buffer)) {
    std::free(buffer);
    store::glue::Discard(root);
    component->CloseArchive(kLoaderComment);
    return nullptr;
  }

  // The whole member, from its first line again.
  BufferLineSource source(buffer);
  if (source.Next(line_) && IsRootLine(line_.c_str())) {
    store::glue::Discard(root);
    treeReplaced_ = 1;
    root = NewRoot();
    if (root != nullptr && !ParseAttributeBlock(source, root, 0)) parseFailed_ = true;
  } else {
    store::glue::Discard(root);
    root = nullptr;
  }
  component->CloseArchive(kLoaderComment);
  std::free(buffer);
  return root;
}

HResult tConfigSource<char>::SaveArchive(const std::string& target, const std::string& temporary) {
  store::FileEnv& env = Env();
  {
    tZBall zball(temporary.c_str());
    std::FILE* existing = std::fopen(target.c_str(), "rb");
    if (existing != nullptr) {
      std::fclose(existing);
      // The new archive starts as a copy of the old one and keeps its other members.
      if (CompareTrimmedNoCase(target.c_str(), temporary.c_str()) != 0 &&
          !store::CopyIntoNewFile(env, target, temporary, /*sync=*/false)) {
        return kE_FAIL;
      }
    } else if (zball.HasComponent()) {
      // Claim the temporary name (never a file or link someone else put
      // there), then let the component create the archive in it.
      std::unique_ptr<store::WritableFile> claim = env.NewFile(temporary);
      if (claim == nullptr || !claim->Close()) return kE_FAIL;
      zball.CreateArchiveFolders();
    }
    if (!zball.HasComponent() || zball.WriteConfigToArchive(*this, root_) != kS_OK) return kE_FAIL;
  }
  return ReplaceTargetWithCopyOf(temporary, target) ? kS_OK : kE_FAIL;
}
