/*
 * Presents a registered COM archive object through ArchiveComponent. The factory turns the ProgID
 * into a class id, creates the object and views its IUnknown pointer through the IZlibObj method
 * table. Each wrapper turns wide text into a temporary BSTR with Bstr, calls the matching slot,
 * copies LONG out-values into the caller's optional pointers and returns the HRESULT unchanged.
 * S_OK is 0, which matches the interface's success value. The wrapper owns one reference to the
 * object and releases it when destroyed.
 */
#include "platform/archive_component.h"

#include <new>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace platform {
namespace {

// The component's method table as the component lays it out: IUnknown, four
// methods never called, then the archive methods. Only the order matters;
// the placeholders are never called.
struct IZlibObj : public IUnknown {
  // IUnknown fills the first three slots (QueryInterface, AddRef, Release), so these four take the
  // next four and OpenArchive is reached through the eighth slot. Removing or reordering any line
  // here moves every later call to a different method.
  virtual HRESULT STDMETHODCALLTYPE Reserved1() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved2() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenArchive(BSTR path, LONG modeA, LONG modeB) = 0;     // 1
  virtual HRESULT STDMETHODCALLTYPE CloseArchive(BSTR comment) = 0;                         // 2
  virtual HRESULT STDMETHODCALLTYPE OpenFile(BSTR member, LONG flags) = 0;                  // 3
  virtual HRESULT STDMETHODCALLTYPE CloseFile() = 0;                                        // 4
  virtual HRESULT STDMETHODCALLTYPE ReadBlock(BYTE* buffer, LONG wanted, LONG* read) = 0;   // 5
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Zgets(BSTR* line, LONG maximum, LONG flags) = 0;       // 8
  virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddFolder(BSTR name) = 0;                               // 11
  virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;
  virtual HRESULT STDMETHODCALLTYPE ExtractFile(BSTR member, BSTR destination, LONG flags) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved16() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved17() = 0;
  virtual HRESULT STDMETHODCALLTYPE Zputs(char* text, LONG* status) = 0;                   // 18
  virtual HRESULT STDMETHODCALLTYPE GetSize(LONG* size) = 0;                                // 19
};

// A BSTR made from wide text, freed when it goes out of scope.
class Bstr {
 public:
  // A null argument becomes an empty BSTR. A null value_ therefore means only that allocation
  // failed, which is what the wrappers test.
  explicit Bstr(const wchar_t* text) : value_(SysAllocString(text != nullptr ? text : L"")) {}
  ~Bstr() { SysFreeString(value_); }
  // Copying is refused because two copies would free the same string twice.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// Each method is a pass-through. Its result is the component's HRESULT, so any failure code is
// nonzero.
class ComArchiveComponent final : public ArchiveComponent {
 public:
  // Takes over the one reference the factory obtained. The object must be non-null, since the
  // destructor releases it unconditionally.
  explicit ComArchiveComponent(IZlibObj* object) : object_(object) {}
  ~ComArchiveComponent() override { object_->Release(); }

  int32_t OpenArchive(const wchar_t* path, int32_t modeA, int32_t modeB) override {
    Bstr p(path);
    // E_OUTOFMEMORY is a negative HRESULT, so the cast result is nonzero and reads as failure to
    // callers.
    if (p.get() == nullptr) return static_cast<int32_t>(E_OUTOFMEMORY);
    return object_->OpenArchive(p.get(), modeA, modeB);
  }
  int32_t CloseArchive(const wchar_t* comment) override {
    Bstr c(comment);
    return object_->CloseArchive(c.get());
  }
  int32_t OpenFile(const wchar_t* member, int32_t flags) override {
    Bstr m(member);
    if (m.get() == nullptr) return static_cast<int32_t>(E_OUTOFMEMORY);
    return object_->OpenFile(m.get(), flags);
  }
  int32_t CloseFile() override { return object_->CloseFile(); }
  int32_t ReadBlock(char* buffer, int32_t wanted, int32_t* read) override {
    // Starts at 0, so a component that leaves the count untouched reports nothing read.
    LONG got = 0;
    HRESULT hr = object_->ReadBlock(reinterpret_cast<BYTE*>(buffer), wanted, &got);
    if (read != nullptr) *read = got;
    return hr;
  }
  int32_t Zgets(std::wstring* line, int32_t maximum, int32_t flags) override {
    // The component allocates the returned string and this wrapper owns it. It is freed below even
    // when the caller passed no line.
    BSTR text = nullptr;
    HRESULT hr = object_->Zgets(&text, maximum, flags);
    if (line != nullptr) {
      if (text != nullptr) {
        // SysStringLen takes the stored length, so the copy keeps embedded NULs and does not
        // depend on a terminator.
        line->assign(text, SysStringLen(text));
      } else {
        line->clear();
      }
    }
    SysFreeString(text);
    return hr;
  }
  int32_t AddFolder(const wchar_t* name) override {
    Bstr n(name);
    if (n.get() == nullptr) return static_cast<int32_t>(E_OUTOFMEMORY);
    return object_->AddFolder(n.get());
  }
  int32_t ExtractFile(const wchar_t* member, const wchar_t* destination, int32_t flags) override {
    // If either allocation fails, both destructors still run and free whichever string was made.
    Bstr m(member), d(destination);
    if (m.get() == nullptr || d.get() == nullptr) return static_cast<int32_t>(E_OUTOFMEMORY);
    return object_->ExtractFile(m.get(), d.get(), flags);
  }
  int32_t Zputs(const char* text, int32_t* status) override {
    LONG result = 0;
    // The slot is declared with a non-const char*, so the caller's const text needs a cast to be
    // passed.
    HRESULT hr = object_->Zputs(const_cast<char*>(text), &result);
    if (status != nullptr) *status = result;
    return hr;
  }
  int32_t GetSize(int32_t* size) override {
    LONG value = 0;
    HRESULT hr = object_->GetSize(&value);
    if (size != nullptr) *size = value;
    return hr;
  }

 private:
  IZlibObj* object_;
};

}  // namespace

// Each failure returns null rather than an error code: unknown ProgID, failed creation or failed
// allocation of the wrapper.
std::unique_ptr<ArchiveComponent> CreateComArchiveComponent(bool initializeCom) {
  // The result is ignored: whether COM was already initialised on this thread, or initialised with
  // another model, creation is attempted anyway.
  if (initializeCom) (void)CoInitialize(nullptr);
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"BrevZLibInterface.ZlibObj", &clsid))) return nullptr;
  IUnknown* unknown = nullptr;
  // In-process server and handler, local and remote server (23).
  const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
  // A call that reports success but gives no pointer is also treated as failure.
  if (FAILED(CoCreateInstance(clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
      unknown == nullptr) {
    return nullptr;
  }
  // The component's IUnknown pointer is its main interface.
  auto* object = static_cast<IZlibObj*>(unknown);
  // With nothrow, an allocation failure returns null instead of throwing, and the reference just
  // obtained is released so it does not leak.
  std::unique_ptr<ArchiveComponent> component(new (std::nothrow) ComArchiveComponent(object));
  if (component == nullptr) object->Release();
  return component;
}

}  // namespace platform
