#pragma once

#include <cstdint>

namespace ShellCompat {

// A 32-bit result in the layout hosts of in-process extensions expect: the top
// bit marks a failure, the next 15 bits the facility, the low 16 the code.
using HResult = std::int32_t;

constexpr HResult toResult(std::uint32_t bits)
{
    return static_cast<HResult>(bits);
}

constexpr HResult ResultOk = 0;
constexpr HResult ResultFalse = 1;
constexpr HResult ResultNoInterface = toResult(0x80004002u);
constexpr HResult ResultPointer = toResult(0x80004003u);
constexpr HResult ResultFail = toResult(0x80004005u);
constexpr HResult ResultInvalidArgument = toResult(0x80070057u);
constexpr HResult ResultOutOfMemory = toResult(0x8007000Eu);
constexpr HResult ResultNoAggregation = toResult(0x80040110u);
constexpr HResult ResultClassNotAvailable = toResult(0x80040111u);

constexpr bool succeeded(HResult result)
{
    return result >= 0;
}

// System error codes, numbered as the hosts know them.
namespace ErrorCode {
constexpr std::uint32_t Success = 0;
constexpr std::uint32_t FileNotFound = 2;
constexpr std::uint32_t PathNotFound = 3;
constexpr std::uint32_t AccessDenied = 5;
constexpr std::uint32_t NotEnoughMemory = 8;
constexpr std::uint32_t GenFailure = 31;
constexpr std::uint32_t InvalidParameter = 87;
constexpr std::uint32_t DiskFull = 112;
constexpr std::uint32_t AlreadyExists = 183;
constexpr std::uint32_t FilenameTooLong = 206;
constexpr std::uint32_t InvalidMenuHandle = 1401;
} // namespace ErrorCode

// The failure result of a system error code: codes up to 0 pass unchanged.
constexpr HResult resultFromError(std::uint32_t error)
{
    return static_cast<std::int32_t>(error) <= 0
               ? static_cast<HResult>(error)
               : toResult((error & 0xFFFFu) | (7u << 16) | 0x80000000u);
}

// The system error code that stands for an errno value.
std::uint32_t errorCodeFromErrno(int errnoValue);

} // namespace ShellCompat
