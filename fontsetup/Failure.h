#pragma once
// The one exception type of the font setup tool. Every expected failure throws it with the
// text the user sees; the entry point adds the standard advice and shows it.
#include <cstdint>
#include <exception>
#include <string>

class Failure : public std::exception {
public:
    explicit Failure(std::wstring message) : message_(std::move(message)) {}
    const std::wstring& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return "font setup failure"; }

private:
    std::wstring message_;
};

// Throws Failure with message + " (Windows error " + code + ")." unless code is 0. The code
// is printed as a signed number, so HRESULTs and LSTATUS values read as Windows shows them.
void ThrowIfWin32Error(int32_t code, const std::wstring& message);
