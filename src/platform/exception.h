#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kel {

// Base of every exception the system raises on purpose. It carries the user-facing
// message; callers catch at the boundary of the user's action and report it.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toStdString())
    {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A text that could not be converted to the requested value (integer, hex pair, ...).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace kel
