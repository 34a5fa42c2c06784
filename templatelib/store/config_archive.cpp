// The archive branches of tConfigSource: loading the configuration member
// of a zip archive and saving the tree into a copy of the archive.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/archive_component.h"
#include "platform/clock.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/store/archive_factory.h"
#include "templatelib/store/config_source.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/text_words.h"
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
  // The component opens the archive by name: make sure first that the name
  // holds a regular file (a FIFO would keep it waiting).
  std::FILE* probe = platform::OpenRegularFile(path, INT64_MAX, loadRefusal_);
  if (probe == nullptr) {
    if (loadRefusal_ != platform::ReadRefusal::kMissing) {
      DebugPrint("tConfigSource::LoadAttributesFromFile, %s not read: %s\n", path,
                 platform::DescribeReadRefusal(loadRefusal_));
    }
    return nullptr;
  }
  std::fclose(probe);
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
    DiscardAttribute(root);
    component->CloseArchive(kLoaderComment);
    return nullptr;
  }

  // The whole member, from its first line again, up to its first NUL; the
  // tree borrows its texts from the buffer.
  DiscardAttribute(root);
  {
    LineSource source(buffer, std::strlen(buffer));
    root = ParseLines(source, /*archive=*/true);
  }
  component->CloseArchive(kLoaderComment);
  return root;
}

HResult tConfigSource<char>::SaveArchive(const std::string& target, const std::string& temporary) {
  platform::FileEnv& env = Env();
  std::string used = temporary;
  {
    // A link that leads nowhere counts as no archive; anything else at the
    // name that is no regular file makes the copy below fail.
    platform::ReadRefusal why = platform::ReadRefusal::kNone;
    std::FILE* old = platform::OpenRegularFile(target, INT64_MAX, why);
    if (old != nullptr) std::fclose(old);
    const bool exists = why != platform::ReadRefusal::kMissing;
    const bool sameFile = CompareTrimmedNoCase(target.c_str(), temporary.c_str()) == 0;
    if (!(exists && sameFile)) {
      // Claim the temporary name (never a file or link someone else put
      // there; a unique name of our own when it is held). The new archive
      // starts as a copy of the old one and keeps its other members.
      std::unique_ptr<platform::WritableFile> claim = platform::NewFileAtFreeName(env, temporary, used, &substitutions_);
      if (claim == nullptr) return kE_FAIL;
      bool ok = !exists || platform::CopyWriter(target, INT64_MAX)(*claim);
      if (!claim->Close()) ok = false;
      if (!ok) {
        env.RemoveFile(used);
        return kE_FAIL;
      }
    }
    lastTemporaryPath_ = used;
    tZBall zball(used.c_str());
    if (!zball.HasComponent()) return kE_FAIL;
    if (!exists) zball.CreateArchiveFolders();
    if (zball.WriteConfigToArchive(*this, root_) != kS_OK) return kE_FAIL;
  }
  return ReplaceTargetWithCopyOf(used, target) ? kS_OK : kE_FAIL;
}
