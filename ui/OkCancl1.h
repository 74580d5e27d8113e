#pragma once
// The OK/Cancel base dialog: a bevelled frame and two buttons at the bottom. Forms
// derived from it move the pieces and add their own controls.

#include <QDialog>

class QFrame;
class QPushButton;

class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    // Modal results as the forms report them.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TOKBottomDlg(QWidget* parent = nullptr);

    // Shows the dialog modally (timers and the caller's events keep running) and
    // returns mrOk for OK or Enter, mrCancel for Cancel, Escape or the close box.
    int ShowModal();

    QFrame* Bevel1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    // Fixes the client area: no resizing, no minimise or maximise.
    void SetClientSize(int width, int height);
    void showEvent(QShowEvent* event) override;
};
