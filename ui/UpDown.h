#pragma once
// A pair of arrow buttons bound to a line edit: each arrow steps the whole number in
// the edit by one within [Min, Max] and writes it back as plain decimal digits. The
// edit itself takes any text; when it holds no number the step starts from the last
// position the arrows wrote. Up and Down in the edit step as the arrows do.

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    void SetAssociate(QLineEdit* edit);
    void SetRange(int min, int max);
    void SetPosition(int position);
    int Position() const { return position_; }

    // Steps by `delta` arrows (positive up) as described above.
    void Step(int delta);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* associate_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};
