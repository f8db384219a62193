#pragma once

#include <QString>
#include <exception>
#include <string>

// A runtime failure as the program reports it: a number, the component that raised it and a
// description. Thrown by our code where an operation cannot go on; caught by the procedure that
// traps it (see Trap() in startup/modGlobal.h) or, at the edge of the event loop, by the
// application object, which shows the runtime's message and ends the program.
class RuntimeError : public std::exception
{
public:
    RuntimeError(int number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(m_description.toStdString())
    {
    }
    int number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

// Numbers the runtime gives the common failures.
namespace ErrNo {
constexpr int Overflow = 6;
constexpr int TypeMismatch = 13;
constexpr int FileNotFound = 53;
constexpr int PathNotFound = 76;
constexpr int InvalidPicture = 481;
constexpr int InvalidProperty = 380;
constexpr int CancelError = 32755;
} // namespace ErrNo

[[noreturn]] void RaiseError(int number, const QString &description, const QString &source = QString());
