#pragma once

// The notes viewer of the signal editors: a decoder's or plug-in's ".rtf" notes shown as
// read-only text. RtfToPlainText is a small reader of its own: groups, control words, \par and
// \line, \tab, \'hh as Windows-1252, \uN with its fallback skipped, escaped braces and
// backslashes; destinations (\*, fonttbl, colortbl, stylesheet, info, pict) are dropped.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace kel {

QString RtfToPlainText(const QByteArray &Rtf);

class TRTFform : public QDialog
{
public:
    explicit TRTFform(QWidget *Owner);
    // Remembers the path when the file exists; returns whether it does.
    bool SetFile(const QString &Path);
    const QString &FileName() const { return FPath; }

    QPlainTextEdit *RichEdit1;
    QPushButton *Btn_ok;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QString FPath;
};

} // namespace kel
