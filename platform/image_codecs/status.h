// Results of the imaging component: 0 and positive values are success
// (S_FALSE: success, but nothing to do / already so), negative values are
// failures. The numbers follow the instrument's component so that a status
// printed in a log means the same thing there and here.
#pragma once

#include <cstdint>

namespace plat::imaging {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);
constexpr HRESULT E_POINTER = int32_t(0x80004003u);
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);
// The library has not been initialised.
constexpr HRESULT E_NOT_INITIALIZED = int32_t(0x800401F0u);
// Component-specific failures.
constexpr HRESULT E_IMAGE_FORMAT = int32_t(0x88980001u);     // not a format we decode
constexpr HRESULT E_IMAGE_CORRUPT = int32_t(0x88980002u);    // malformed or truncated data
constexpr HRESULT E_IMAGE_TOO_LARGE = int32_t(0x88980003u);  // dimensions beyond the bounds
constexpr HRESULT E_WRITE_FAILED = int32_t(0x88980004u);     // output could not be written
constexpr HRESULT E_WRONG_STATE = int32_t(0x88980005u);      // call out of order

constexpr bool Succeeded(HRESULT hr) {
  return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
  return hr < 0;
}

}  // namespace plat::imaging
