#pragma once

#include <exception>
#include <string>

// Root of every failure the tools raise. The failure report shows the class name, the message and the
// address at which the failure was raised.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    [[nodiscard]] virtual const char* ClassName() const noexcept { return "Exception"; }
    [[nodiscard]] const char* what() const noexcept override { return m_message.c_str(); }
    [[nodiscard]] const std::string& Message() const noexcept { return m_message; }
    // Code address inside the function that raised the failure.
    [[nodiscard]] const void* Address() const noexcept { return m_address; }

private:
    std::string m_message;
    const void* m_address;
};

// NOLINTBEGIN(bugprone-macro-parentheses): Name is a class name, not an expression
#define DECLARE_FAILURE_CLASS(Name)                                                                                    \
    class Name : public Exception {                                                                                    \
    public:                                                                                                            \
        using Exception::Exception;                                                                                    \
        const char* ClassName() const noexcept override {                                                              \
            return #Name;                                                                                              \
        }                                                                                                              \
    }

DECLARE_FAILURE_CLASS(EFCreateError);
DECLARE_FAILURE_CLASS(EFOpenError);
DECLARE_FAILURE_CLASS(EWriteError);
DECLARE_FAILURE_CLASS(EReadError);
DECLARE_FAILURE_CLASS(EStringListError);
DECLARE_FAILURE_CLASS(EConvertError);
DECLARE_FAILURE_CLASS(EDisplayModeError);

#undef DECLARE_FAILURE_CLASS
// NOLINTEND(bugprone-macro-parentheses)
