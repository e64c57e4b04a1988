#include "test_main.h"

#ifdef KEL_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <QLocale>
#include <gmock/gmock.h>

namespace kel::test {

QString dataPath(const QString &name)
{
    return QStringLiteral(KEL_TEST_DATA "/") + name;
}

} // namespace kel::test

// Shared main of every test program: a QApplication (QGuiApplication for the suites
// without widgets) on the offscreen platform with a fixed DPI and locale, so widget and
// painting tests are reproducible.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QLocale::setDefault(QLocale::c());
#ifdef KEL_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
