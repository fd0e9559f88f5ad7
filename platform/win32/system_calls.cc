#include "platform/win32/system_calls.h"

namespace vs::platform {

SystemCalls& system_calls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace vs::platform
