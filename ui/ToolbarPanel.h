#pragma once
// The toolbar strip `Panel1`: a raised panel holding the picture buttons, which a screen
// reader meets as a tool bar (a plain frame would read as a frame without a name).

#include <QFrame>

class TToolbarPanel final : public QFrame {
    Q_OBJECT
public:
    explicit TToolbarPanel(QWidget* parent = nullptr);
};
