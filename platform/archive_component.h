// The archive component: the outside object that opens zip archives, reads,
// lists and extracts their members and writes members. The table store
// drives it through this small interface; there are two backends: on
// Windows the registered COM object "BrevZLibInterface.ZlibObj" (created
// here), elsewhere an ordinary object built on libzip (created by the
// store).
//
// Calls follow one bracket: OpenArchive ... CloseArchive, with at most one
// member open in between (OpenFile). Results are 0 for success, anything
// else is a failure. Names inside an archive use forward slashes. Text at
// this interface is wide, except the text given to Zputs.
//
// A component belongs to one thread at a time; destroying it releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ArchiveComponent {
 public:
  virtual ~ArchiveComponent() = default;

  // Modes: (1, 0) read an existing archive; (0, 2) update an existing one;
  // (0, 0) create a new one.
  virtual int32_t OpenArchive(const wchar_t* path, int32_t modeA, int32_t modeB) = 0;
  // Completes pending writes and closes the archive.
  virtual int32_t CloseArchive(const wchar_t* comment) = 0;
  // Opens a member: for reading in read mode; in the writing modes the
  // member (replaced if present) receives the text of later Zputs calls.
  virtual int32_t OpenFile(const wchar_t* member, int32_t flags) = 0;
  virtual int32_t CloseFile() = 0;
  // Reads up to `wanted` bytes of the open member into `buffer`.
  virtual int32_t ReadBlock(char* buffer, int32_t wanted, int32_t* read) = 0;
  // The first line of the open member (at most `maximum` characters).
  virtual int32_t Zgets(std::wstring* line, int32_t maximum, int32_t flags) = 0;
  virtual int32_t AddFolder(const wchar_t* name) = 0;
  virtual int32_t ExtractFile(const wchar_t* member, const wchar_t* destination, int32_t flags) = 0;
  // Appends NUL-terminated narrow `text` to the member open for writing.
  virtual int32_t Zputs(const char* text, int32_t* status) = 0;
  // Size in bytes of the open member.
  virtual int32_t GetSize(int32_t* size) = 0;
};

// The COM object registered as "BrevZLibInterface.ZlibObj", or null when it
// is not registered or cannot be created (always null where there is no
// COM). With `initializeCom` the calling thread's COM is initialised first
// (apartment model; never uninitialised); without it the caller relies on
// COM being initialised on this thread already.
std::unique_ptr<ArchiveComponent> CreateComArchiveComponent(bool initializeCom);

}  // namespace platform
