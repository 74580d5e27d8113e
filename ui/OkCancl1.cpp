#include "ui/OkCancl1.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

TOKBottomDlg::TOKBottomDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("OKBottomDlg");
    setWindowTitle("Dialog");
    // The layout is in pixels for an 8 point sans-serif face of 11 pixels; a larger
    // desktop font would clip the captions.
    QFont face("MS Sans Serif");
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(11);
    setFont(face);
    SetClientSize(313, 214);

    // Created first, so the controls added later lie on top of it.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 297, 161);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(79, 180, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });

    CancelBtn = new QPushButton("Abbrechen", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(167, 180, 75, 25);
    // Escape and the close box go through reject(), which QDialog maps to Rejected.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });

    setTabOrder(OKBtn, CancelBtn);
}

int TOKBottomDlg::ShowModal() {
    return exec() == mrOk ? mrOk : mrCancel;
}

void TOKBottomDlg::SetClientSize(int width, int height) {
    setFixedSize(width, height);
}

void TOKBottomDlg::showEvent(QShowEvent* event) {
    // Centred on the screen at every showing, not over the parent window.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}
