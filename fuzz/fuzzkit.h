#pragma once

// Shared pieces of the fuzz harnesses: a reader that takes typed values from the input (zero
// once it runs out) and a quiet start-up.

#include "core/cfgclass.h"

#include <QApplication>
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kel::fuzz {

class TFuzzInput
{
public:
    TFuzzInput(const uint8_t *Data, size_t Size) : m_data(Data), m_size(Size) {}

    size_t Left() const { return m_size - m_pos; }
    bool Empty() const { return m_pos >= m_size; }

    template <class T> T Take()
    {
        T v{};
        const size_t n = std::min(sizeof(T), Left());
        std::memcpy(&v, m_data + m_pos, n);
        m_pos += n;
        return v;
    }
    uint8_t Byte() { return Take<uint8_t>(); }
    bool Bool() { return Byte() & 1; }
    // A value in 0..Range-1 (0 for an empty range).
    uint32_t Below(uint32_t Range) { return Range == 0 ? 0 : Take<uint32_t>() % Range; }

    // Up to N bytes.
    QByteArray Bytes(size_t N)
    {
        const size_t n = std::min(N, Left());
        QByteArray b(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }
    QByteArray Rest() { return Bytes(Left()); }
    // A length-prefixed text (one byte of length), read as UTF-8.
    QString Text() { return QString::fromUtf8(Bytes(Byte())); }
    QString RestText() { return QString::fromUtf8(Rest()); }
    // The rest as the lines of a configuration section.
    Tcfg RestLines()
    {
        Tcfg cfg;
        for (const QString &line : RestText().split(QLatin1Char('\n')))
            cfg.AddLine(line);
        return cfg;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A load -> save -> load round trip: the second save must give the lines of the first; the
// lines that differ are printed before the abort.
inline void RequireSameLines(const Tcfg &First, const Tcfg &Second)
{
    if (First.Lines() == Second.Lines())
        return;
    for (int i = 0; i < std::max(First.Count(), Second.Count()); ++i)
        if (First.Lines().value(i) != Second.Lines().value(i))
            fprintf(stderr, "DIFF %d [%s] [%s]\n", i, qPrintable(First.Lines().value(i)),
                    qPrintable(Second.Lines().value(i)));
    std::abort();
}

// Silences Qt's messages (the readers log what they refuse); call once from the harness.
inline void QuietMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// The application object of the harnesses whose readers make widgets, icons or menus: offscreen,
// with the C locale, as the tests run.
inline void StartOffscreenApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    static QApplication app(argc, argv);
}

} // namespace kel::fuzz
