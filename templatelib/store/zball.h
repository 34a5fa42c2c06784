// tZBall: one archive component and one archive path, for a single
// operation on a zip archive: adding the standard folders of a new
// configuration archive, writing the configuration member, or extracting a
// file of the archive's MISC folder into the temporary folder.
//
// Layout inside an archive: the configuration member "BREV/pfConfig" and
// the folders "BREV", "BREV/COM/", "BREV/MISC/", "BREV/USER/".
//
// Construction initialises COM on the calling thread (Windows) and creates
// the component; without one (not registered, creation refused) every
// operation fails. Belongs to one thread; lives for one operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"
#include "templatelib/store/config_source.h"

namespace platform {
class ArchiveComponent;
}

inline constexpr const wchar_t* kArchiveConfigMember = L"BREV/pfConfig";

class tZBall {
 public:
  explicit tZBall(const char* archivePath);
  ~tZBall();
  tZBall(const tZBall&) = delete;
  tZBall& operator=(const tZBall&) = delete;

  bool HasComponent() const { return component_ != nullptr; }
  const std::wstring& ArchivePath() const { return archivePath_; }

  // Creates the archive with the folders BREV, BREV/COM/, BREV/MISC/,
  // BREV/USER/ (stopping at the first failure). kS_OK when all four were
  // added, else kE_FAIL.
  HResult CreateArchiveFolders();

  // Writes the tree under `root` as the member "BREV/pfConfig" of the
  // existing archive (other members are kept). kE_FAIL when the archive
  // does not exist, cannot be opened, or the member cannot be written
  // completely.
  HResult WriteConfigToArchive(tConfigSource<char>& source, const tAttribute<char>* root);

  // Extracts "BREV/MISC/" + `fileName` into the temporary folder, under the
  // last path component of `fileName` (after '/' or '\'), and sets `path`
  // to where it went. A name whose last component is empty, "." or ".."
  // is refused (kE_FAIL), as is any failure of the archive.
  HResult UnzipMiscToTemp(const char* fileName, tString& path);

 private:
  std::unique_ptr<platform::ArchiveComponent> component_;
  std::wstring archivePath_;
  int32_t pathCapacity_ = 0;
};
