#include "status/caught_exception.h"

#include <exception>

void ReportCaughtException(tStatusSink& status, const char* where) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      PostStatusMessage(status, "Error - %s failed: %s", where, e.what());
    } catch (...) {
      PostStatusMessage(status, "Error - %s failed: unknown exception", where);
    }
  } catch (...) {
    // Not even the status line could be posted; nothing is left to try.
  }
}
