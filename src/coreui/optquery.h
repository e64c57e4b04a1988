#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kel {

class TQueryClickLabel;

// The Yes/No query ("&Yes" 6, "&No" 7; Esc answers No), run by TAniman.Query.
class TQueryform : public QDialog
{
public:
    explicit TQueryform(QWidget *Owner = nullptr);

    void Setup(const QString &Title, const QString &Message, bool Checked,
               const QString &CheckCaption);
    bool IsChecked() const;
    // Sizes the form to its texts.
    void LayoutForm();

    QLabel *Image1 = nullptr;
    QLabel *Lab_Title = nullptr;
    QLabel *Label1 = nullptr;
    QWidget *Panel1 = nullptr;
    QCheckBox *CBoption = nullptr;
    TQueryClickLabel *CBlabel = nullptr;
    QWidget *PanButtons = nullptr;
    QPushButton *ButYes = nullptr;
    QPushButton *ButNo = nullptr;

protected:
    void reject() override;
    void showEvent(QShowEvent *Event) override;
};

} // namespace kel
