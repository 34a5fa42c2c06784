// The archive component built on libzip, for systems without the COM
// object. It keeps the component's contract: one archive open at a time,
// at most one member open; in the writing modes the member opened receives
// the Zputs text, written (replacing an older member of that name) when the
// archive is closed; CloseArchive reports whether the archive was written.
//
// libzip is bound at run time, not linked: the plug-in must load on systems
// without it, and only a configuration kept in a zip archive needs it. When
// the library (or one of its functions) cannot be found there is no
// component, exactly as on Windows when the COM object is not registered.
// zip.h is used for its types and constants only; every call goes through
// the function pointers resolved here.
#include <zip.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/output_file.h"
#include "templatelib/core/status.h"
#include "templatelib/core/tstring.h"
#include "templatelib/store/archive_factory.h"
#include "templatelib/store/wide_text.h"

namespace store {
namespace {

// The system's libzip 1.x under its two sonames: libzip.so.4 (Debian,
// Ubuntu) and libzip.so.5 (upstream's, used by most other distributions).
// Both carry the same functions and structures, those of zip.h. The bare
// libzip.so is not tried: it exists only with the development files and may
// name any version.
const std::vector<std::string>& SystemLibraryNames() {
  static const std::vector<std::string> names = {"libzip.so.4", "libzip.so.5"};
  return names;
}

// The libzip functions the component calls, resolved from one loaded
// library, which stays loaded while any component holds the table.
struct LibzipApi {
  platform::DynamicLibrary library;
  decltype(&::zip_open) open = nullptr;
  decltype(&::zip_close) close = nullptr;
  decltype(&::zip_discard) discard = nullptr;
  decltype(&::zip_stat_init) stat_init = nullptr;
  decltype(&::zip_stat) stat = nullptr;
  decltype(&::zip_fopen) fopen = nullptr;
  decltype(&::zip_fread) fread = nullptr;
  decltype(&::zip_fclose) fclose = nullptr;
  decltype(&::zip_dir_add) dir_add = nullptr;
  decltype(&::zip_source_buffer) source_buffer = nullptr;
  decltype(&::zip_source_free) source_free = nullptr;
  decltype(&::zip_file_add) file_add = nullptr;
};

template <typename F>
bool Resolve(const platform::DynamicLibrary& library, const char* name, F* out) {
  *out = reinterpret_cast<F>(library.Symbol(name));
  return *out != nullptr;
}

// The first of `names` that loads and has every function; null when none.
std::shared_ptr<const LibzipApi> LoadLibzip(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    auto api = std::make_shared<LibzipApi>();
    if (!api->library.Open(name)) continue;
    const platform::DynamicLibrary& l = api->library;
    if (Resolve(l, "zip_open", &api->open) && Resolve(l, "zip_close", &api->close) &&
        Resolve(l, "zip_discard", &api->discard) && Resolve(l, "zip_stat_init", &api->stat_init) &&
        Resolve(l, "zip_stat", &api->stat) && Resolve(l, "zip_fopen", &api->fopen) &&
        Resolve(l, "zip_fread", &api->fread) && Resolve(l, "zip_fclose", &api->fclose) &&
        Resolve(l, "zip_dir_add", &api->dir_add) && Resolve(l, "zip_source_buffer", &api->source_buffer) &&
        Resolve(l, "zip_source_free", &api->source_free) && Resolve(l, "zip_file_add", &api->file_add)) {
      return api;
    }
  }
  return nullptr;
}

std::mutex& LoaderMutex() {
  static std::mutex m;
  return m;
}

// Guarded by LoaderMutex(): the names a test installed (null: the system's
// libzip), and the system's libzip once it loaded.
std::unique_ptr<std::vector<std::string>>& TestNames() {
  static std::unique_ptr<std::vector<std::string>> names;
  return names;
}
std::shared_ptr<const LibzipApi>& SystemLibzip() {
  static std::shared_ptr<const LibzipApi> api;
  return api;
}

// The system's libzip, loaded on first use and kept; while it is missing
// every call tries again (it may have been installed since). Names a test
// installed are loaded afresh on every call.
std::shared_ptr<const LibzipApi> Libzip() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  if (TestNames() != nullptr) return LoadLibzip(*TestNames());
  std::shared_ptr<const LibzipApi>& api = SystemLibzip();
  if (api == nullptr) api = LoadLibzip(SystemLibraryNames());
  return api;
}

class LibzipArchiveComponent final : public platform::ArchiveComponent {
 public:
  explicit LibzipArchiveComponent(std::shared_ptr<const LibzipApi> api) : api_(std::move(api)), z_(*api_) {}
  ~LibzipArchiveComponent() override {
    CloseMember();
    if (archive_ != nullptr) z_.discard(archive_);
  }

  int32_t OpenArchive(const wchar_t* path, int32_t modeA, int32_t modeB) override {
    if (archive_ != nullptr) return kE_UNEXPECTED;
    int flags;
    if (modeA == 1 && modeB == 0) {
      flags = ZIP_RDONLY;
      writing_ = false;
    } else if (modeA == 0 && modeB == 2) {
      flags = 0;  // the archive must exist
      writing_ = true;
    } else if (modeA == 0 && modeB == 0) {
      flags = ZIP_CREATE | ZIP_TRUNCATE;
      writing_ = true;
    } else {
      return kE_INVALIDARG;
    }
    const std::string name = Narrow(path);
    if (name.empty()) return kE_INVALIDARG;
    int error = 0;
    archive_ = z_.open(name.c_str(), flags, &error);
    return archive_ != nullptr ? kS_OK : kE_FAIL;
  }

  int32_t CloseArchive(const wchar_t*) override {
    if (archive_ == nullptr) return kE_FAIL;
    CloseMember();
    bool ok = true;
    if (writing_ && !pendingName_.empty()) ok = AddPendingMember();
    pendingName_.clear();
    pending_.clear();
    if (!ok) {
      z_.discard(archive_);
      archive_ = nullptr;
      return kE_FAIL;
    }
    if (z_.close(archive_) != 0) {
      z_.discard(archive_);
      archive_ = nullptr;
      return kE_FAIL;
    }
    archive_ = nullptr;
    return kS_OK;
  }

  int32_t OpenFile(const wchar_t* member, int32_t) override {
    if (archive_ == nullptr) return kE_FAIL;
    CloseMember();
    const std::string name = Narrow(member);
    if (name.empty()) return kE_INVALIDARG;
    if (writing_) {
      pendingName_ = name;
      pending_.clear();
      return kS_OK;
    }
    zip_stat_t st;
    z_.stat_init(&st);
    if (z_.stat(archive_, name.c_str(), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return kE_FAIL;
    member_ = z_.fopen(archive_, name.c_str(), 0);
    if (member_ == nullptr) return kE_FAIL;
    memberSize_ = st.size;
    return kS_OK;
  }

  int32_t CloseFile() override {
    CloseMember();
    return kS_OK;
  }

  int32_t ReadBlock(char* buffer, int32_t wanted, int32_t* read) override {
    if (read != nullptr) *read = 0;
    if (member_ == nullptr || buffer == nullptr || wanted < 0) return kE_FAIL;
    int32_t total = 0;
    while (total < wanted) {
      zip_int64_t n = z_.fread(member_, buffer + total, static_cast<zip_uint64_t>(wanted - total));
      if (n < 0) return kE_FAIL;
      if (n == 0) break;
      total += static_cast<int32_t>(n);
    }
    if (read != nullptr) *read = total;
    return kS_OK;
  }

  int32_t Zgets(std::wstring* line, int32_t maximum, int32_t) override {
    if (line != nullptr) line->clear();
    if (member_ == nullptr || maximum <= 0) return kE_FAIL;
    std::string bytes;
    char c;
    while (static_cast<int32_t>(bytes.size()) < maximum) {
      zip_int64_t n = z_.fread(member_, &c, 1);
      if (n < 0) return kE_FAIL;
      if (n == 0) break;
      bytes.push_back(c);
      if (c == '\n') break;
    }
    if (bytes.empty()) return kE_FAIL;
    if (line != nullptr) {
      std::vector<wchar_t> wide(bytes.size() + 1);
      tStrCpy(wide.data(), bytes.c_str(), static_cast<int32_t>(wide.size()));
      line->assign(wide.data());
    }
    return kS_OK;
  }

  int32_t AddFolder(const wchar_t* name) override {
    if (archive_ == nullptr || !writing_) return kE_FAIL;
    const std::string folder = Narrow(name);
    if (folder.empty()) return kE_INVALIDARG;
    return z_.dir_add(archive_, folder.c_str(), ZIP_FL_ENC_GUESS) >= 0 ? kS_OK : kE_FAIL;
  }

  int32_t ExtractFile(const wchar_t* member, const wchar_t* destination, int32_t) override {
    if (archive_ == nullptr) return kE_FAIL;
    const std::string name = Narrow(member);
    const std::string target = Narrow(destination);
    if (name.empty() || target.empty()) return kE_INVALIDARG;
    zip_file_t* in = z_.fopen(archive_, name.c_str(), 0);
    if (in == nullptr) return kE_FAIL;
    platform::FileEnv& env = *platform::FileEnv::Default();
    std::unique_ptr<platform::WritableFile> out = env.NewFile(target);
    bool ok = out != nullptr;
    std::vector<char> buffer(1 << 16);
    while (ok) {
      zip_int64_t n = z_.fread(in, buffer.data(), buffer.size());
      if (n < 0) ok = false;
      if (n <= 0) break;
      ok = out->Append(buffer.data(), static_cast<size_t>(n));
    }
    z_.fclose(in);
    if (out != nullptr) {
      if (!out->Close()) ok = false;
      if (!ok) env.RemoveFile(target);
    }
    return ok ? kS_OK : kE_FAIL;
  }

  int32_t Zputs(const char* text, int32_t* status) override {
    const bool ok = archive_ != nullptr && writing_ && !pendingName_.empty() && text != nullptr;
    if (ok) {
      try {
        pending_.append(text);
      } catch (...) {
        if (status != nullptr) *status = kE_OUTOFMEMORY;
        return kE_OUTOFMEMORY;
      }
    }
    if (status != nullptr) *status = ok ? kS_OK : kE_FAIL;
    return ok ? kS_OK : kE_FAIL;
  }

  int32_t GetSize(int32_t* size) override {
    if (size != nullptr) *size = 0;
    if (member_ == nullptr || memberSize_ > static_cast<zip_uint64_t>(INT32_MAX)) return kE_FAIL;
    if (size != nullptr) *size = static_cast<int32_t>(memberSize_);
    return kS_OK;
  }

 private:
  void CloseMember() {
    if (member_ != nullptr) z_.fclose(member_);
    member_ = nullptr;
    memberSize_ = 0;
  }

  bool AddPendingMember() {
    void* data = std::malloc(pending_.size() > 0 ? pending_.size() : 1);
    if (data == nullptr) return false;
    std::memcpy(data, pending_.data(), pending_.size());
    zip_source_t* source = z_.source_buffer(archive_, data, pending_.size(), /*freep=*/1);
    if (source == nullptr) {
      std::free(data);
      return false;
    }
    if (z_.file_add(archive_, pendingName_.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
      z_.source_free(source);
      return false;
    }
    return true;
  }

  const std::shared_ptr<const LibzipApi> api_;  // keeps the library loaded
  const LibzipApi& z_;
  zip_t* archive_ = nullptr;
  bool writing_ = false;
  zip_file_t* member_ = nullptr;  // read mode: the open member
  zip_uint64_t memberSize_ = 0;
  std::string pendingName_;  // writing modes: the member that receives Zputs text
  std::string pending_;
};

}  // namespace

std::unique_ptr<platform::ArchiveComponent> CreateLibzipArchiveComponent() {
  std::shared_ptr<const LibzipApi> api;
  try {
    api = Libzip();
  } catch (...) {  // out of memory while loading
    return nullptr;
  }
  if (api == nullptr) return nullptr;
  return std::unique_ptr<platform::ArchiveComponent>(new (std::nothrow) LibzipArchiveComponent(std::move(api)));
}

std::unique_ptr<platform::ArchiveComponent> CreateNativeArchiveComponent(bool) {
  return CreateLibzipArchiveComponent();
}

ScopedLibzipLibraryNames::ScopedLibzipLibraryNames(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  previous_ = std::exchange(TestNames(), std::make_unique<std::vector<std::string>>(std::move(names)));
}

ScopedLibzipLibraryNames::~ScopedLibzipLibraryNames() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  TestNames() = std::move(previous_);
}

}  // namespace store
