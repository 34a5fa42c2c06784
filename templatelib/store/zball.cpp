/*
 * Runs single archive operations through the component created at construction. Each method checks
 * for a component, opens the archive at the stored wide path, does its work, and closes the
 * archive again on every path that opened it. Writing and extracting first check with fopen that
 * the archive file can be read, so neither works on an archive that does not exist yet. Failures
 * come back as kE_FAIL.
 */
#include "templatelib/store/zball.h"

#include <cstdio>

#include "platform/archive_component.h"
#include "platform/files.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/store/archive_factory.h"
#include "templatelib/store/wide_text.h"

namespace {

// Passed to every CloseArchive call.
constexpr const wchar_t* kArchiveComment = L"BREV Config File";

bool FileReadable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// The C-locale white-space set, as store::IsSpace, but for wide characters.
bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

std::wstring TrimWide(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

tZBall::tZBall(const char* archivePath) {
  archivePath_ = store::Widen(archivePath);
  pathCapacity_ = static_cast<int32_t>(archivePath_.size() + 1);
  component_ = store::CreateArchiveComponent(/*initializeCom=*/true);
}

tZBall::~tZBall() = default;

HResult tZBall::CreateArchiveFolders() {
  if (component_ == nullptr) return kE_FAIL;
  if (component_->OpenArchive(archivePath_.c_str(), 0, 0) != 0) return kE_FAIL;
  static const wchar_t* const kFolders[] = {L"BREV", L"BREV/COM/", L"BREV/MISC/", L"BREV/USER/"};
  bool ok = true;
  for (const wchar_t* folder : kFolders) {
    if (component_->AddFolder(folder) != 0) {
      ok = false;
      break;
    }
  }
  // The archive is closed even after a failed AddFolder; the result of the close is not checked
  // here.
  component_->CloseArchive(kArchiveComment);
  return ok ? kS_OK : kE_FAIL;
}

HResult tZBall::WriteConfigToArchive(tConfigSource<char>& source, const tAttribute<char>* root) {
  if (component_ == nullptr || archivePath_.empty()) return kE_FAIL;
  if (!FileReadable(store::Narrow(archivePath_.c_str()))) return kE_FAIL;
  if (component_->OpenArchive(archivePath_.c_str(), 0, 2) != 0) return kE_FAIL;
  if (component_->OpenFile(kArchiveConfigMember, 0) != 0) {
    component_->CloseArchive(kArchiveComment);
    return kE_FAIL;
  }
  const bool written = source.WriteAttributeArchive(*component_, root, 0);
  // Closing the archive is what writes it: its result counts.
  const bool closed = component_->CloseArchive(kArchiveComment) == 0;
  return written && closed ? kS_OK : kE_FAIL;
}

HResult tZBall::UnzipMiscToTemp(const char* fileName, tString& path) {
  // A null fileName is refused before any archive work.
  if (component_ == nullptr || archivePath_.empty() || fileName == nullptr) return kE_FAIL;
  if (!FileReadable(store::Narrow(archivePath_.c_str()))) return kE_FAIL;
  if (component_->OpenArchive(archivePath_.c_str(), 1, 0) != 0) return kE_FAIL;

  const std::wstring name = store::Widen(fileName);
  // The member keeps the whole name, subfolders included, while the destination uses only its last
  // component: "sub/x.txt" reads BREV/MISC/sub/x.txt and writes x.txt in the temporary folder.
  const std::wstring member = L"BREV/MISC/" + name;
  // Only the last path component, after either separator, names the file
  // in the temporary folder: nothing may land outside it.
  const size_t cut = name.find_last_of(L"/\\");
  const std::wstring last = TrimWide(cut == std::wstring::npos ? name : name.substr(cut + 1));
  const std::wstring destination = TrimWide(store::Widen(platform::TempFolder().c_str()) + last);

  // A trimmed last component of "", "." or ".." would name the temporary folder or its parent, so
  // it is refused before any extraction.
  const bool refused = last.empty() || last == L"." || last == L"..";
  if (refused || component_->ExtractFile(member.c_str(), destination.c_str(), 65535) != 0) {
    DebugPrintW(L"tZBall::UnzipMiscToTemp - Error unzipping file %ls from archive %ls to location %ls\n",
                member.c_str(), archivePath_.c_str(), destination.c_str());
    component_->CloseArchive(kArchiveComment);
    return kE_FAIL;
  }
  // path changes only on success.
  path.Assign(store::Narrow(destination.c_str()).c_str());
  component_->CloseArchive(kArchiveComment);
  return kS_OK;
}
