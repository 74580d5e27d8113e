// The window's rules on today's desktops: only the program's own close ends it, whatever
// the window system sends; Ctrl+S, Ctrl+Q and F1 do what the save, quit and help buttons
// do; a later start brings the window back from the tray or from being minimised.
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include "tests/ui/FormFixture.h"
#include "ui/BringToFront.h"
#include "ui/MessageBoxes.h"
#include "ui/Systray.h"
#include "ui/ToolbarPictures.h"
#include "ui/WindowPictures.h"

namespace {

const std::string kRow = "\tSicherung\t/bin/true\t14.12.2030 13:05\t1 Tage Montag\t\r\n";

class TRecordingOpener final : public THelpOpener {
public:
    explicit TRecordingOpener(QStringList* calls) : calls_(calls) {}
    bool OpenDocument(const QString& fileName, const QString&) override {
        *calls_ << fileName;
        return true;
    }
    bool OpenInBrowser(const QUrl& page) override {
        *calls_ << page.toString();
        return true;
    }

private:
    QStringList* calls_;
};

}  // namespace

class DesktopRulesTest : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closeFromOutsideIsRefused_data();
    void closeFromOutsideIsRefused();
    void keys_data();
    void keys();
    void laterStartBringsTheWindowBack_data();
    void laterStartBringsTheWindowBack();
    void darkPaletteKeepsSortArrowAndTextVisible();
    void picturesFollowTheThemesLightness();
};

void DesktopRulesTest::init() {
    StartScriptedFixture();
}

void DesktopRulesTest::cleanup() {
    EndScriptedFixture();
}

void DesktopRulesTest::closeFromOutsideIsRefused_data() {
    QTest::addColumn<int>("how");
    // Wayland's compositor close reaches the widget through QWindow::close() with the Qt
    // of Debian 12; the same close event comes from any code that closes the widget.
    QTest::newRow("window system's close of the window") << 0;
    QTest::newRow("close of the widget from elsewhere") << 1;
}

void DesktopRulesTest::closeFromOutsideIsRefused() {
    QFETCH(int, how);
    TForm1& form = Open(kRow);
    Click(Qt::LeftButton, 0, 1);  // modified: a close that got through would ask
    QSignalSpy closed(&form, &TForm1::formClosed);
    const bool accepted = how == 0 ? form.windowHandle()->close() : form.close();
    QVERIFY(!accepted);
    QCoreApplication::processEvents();
    QVERIFY(form.isVisible());
    QCOMPARE(closed.size(), 0);
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    // A close that looks live says what ends the program instead.
    QCOMPARE(
        form.StatusBar1->currentMessage(),
        QString::fromUtf8("Beenden mit »Programm beenden« (Strg+Q); minimiert läuft der Zeitplan weiter"));
    // The program's own close still works, with its question.
    TMessageBoxes::Script({QMessageBox::No});
    QVERIFY(form.RequestClose());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(TMessageBoxes::TakeLog().size(), 1);
}

void DesktopRulesTest::keys_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl+S saves") << QKeySequence(Qt::CTRL | Qt::Key_S);
    QTest::newRow("Ctrl+Q quits with the question") << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("F1 opens the help") << QKeySequence(Qt::Key_F1);
}

void DesktopRulesTest::keys() {
    QFETCH(QKeySequence, keys);
    TForm1& form = Open(kRow);
    QStringList helpCalls;
    WriteFile(dir_->filePath("Tarvimo.chm"), "help");
    form.HTMLhelpRouter1 =
        std::make_unique<THTMLhelpRouter>(std::make_unique<TRecordingOpener>(&helpCalls), dir_->path());
    Click(Qt::LeftButton, 0, 1);  // switched off: modified
    QSignalSpy closed(&form, &TForm1::formClosed);
    TMessageBoxes::Script({QMessageBox::Yes});
    QTest::keySequence(&form, keys);
    QCoreApplication::processEvents();
    const std::string saved = std::string(kHeader) + "#" + kRow;
    if (keys == QKeySequence(Qt::CTRL | Qt::Key_S)) {
        QCOMPARE(ReadFile(dir_->filePath("Tarvimo.cfg")), saved);
        QVERIFY(!form.Table().Modified());
        QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    } else if (keys == QKeySequence(Qt::CTRL | Qt::Key_Q)) {
        QCOMPARE(closed.size(), 1);
        const auto log = TMessageBoxes::TakeLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].text, QString("Einstellungen speichern?"));
        QCOMPARE(ReadFile(dir_->filePath("Tarvimo.cfg")), saved);
    } else {
        QCOMPARE(helpCalls, QStringList{"Tarvimo.chm"});
        QCOMPARE(closed.size(), 0);
    }
}

void DesktopRulesTest::laterStartBringsTheWindowBack_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("from the tray") << true;
    QTest::newRow("minimised without a tray") << false;
}

void DesktopRulesTest::laterStartBringsTheWindowBack() {
    QFETCH(bool, tray);
    TForm1& form = Open(kRow);
    form.Systray1->TrayAvailable = [tray] { return tray; };
    form.Systray1->Minimize();
    if (tray)
        QTRY_VERIFY(!form.isVisible());
    else
        QTRY_VERIFY(form.isMinimized());
    BringToFront(form, *form.Systray1, {});
    QTRY_VERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
    QVERIFY(!form.Systray1->IconShown());
}

// Everything the grid draws itself takes its colours from the palette: with a dark one
// the sort arrow and the cell texts are drawn light on dark.
void DesktopRulesTest::darkPaletteKeepsSortArrowAndTextVisible() {
    const QPalette before = QApplication::palette();
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(30, 30, 30));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    TForm1& form = Open(kRow + kRow);
    Click(Qt::RightButton, 1, 0);  // sorts by the description
    QCOMPARE(Grid()->SortColumn(), 1);
    QCoreApplication::processEvents();

    auto lightPixels = [](QWidget* widget, const QRect& rect) {
        const QImage image = widget->grab(rect).toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) light += qGray(image.pixel(x, y)) > 160;
        return light;
    };
    // The arrow stands in front of the caption, in the first 10 pixels of the cell.
    const QRect caption = Grid()->CellRect(1, 0);
    const QRect arrow(caption.left() + 2, caption.top(), 7, caption.height());
    QVERIFY(lightPixels(Grid()->CellWidget(1, 0), arrow) >= 4);
    QVERIFY(lightPixels(Grid()->CellWidget(2, 1), Grid()->CellRect(2, 1)) > 0);  // "/bin/true"
    QApplication::setPalette(before);
    Q_UNUSED(form);
}

// On a dark theme the toolbar and the markers take the drawings made for it, also when the
// desktop switches its theme while the window is open, and the light ones again after.
void DesktopRulesTest::picturesFollowTheThemesLightness() {
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    const auto image = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16), 1.0).toImage(); };
    // The drawings differ where the light ones have dark shapes: the door's frame, the
    // squares of the rows, the "!", the tick's rim.
    for (int number : {1, 3, 4, 6})
        QVERIFY(image(ToolbarPicture(number, true)) != image(ToolbarPicture(number, false)));
    QVERIFY(MarkerImages(1.0, true).value(0).toImage() != MarkerImages(1.0, false).value(0).toImage());
    const auto shows = [&](TForm1& form, bool darkDrawings) {
        QToolButton* buttons[] = {form.SpeedButton1, form.SpeedButton2, form.SpeedButton3, form.SpeedButton4,
                                  form.SpeedButton5, form.SpeedButton6, form.SpeedButton7};
        for (int number = 1; number <= 7; ++number)
            if (image(buttons[number - 1]->icon()) != image(ToolbarPicture(number, darkDrawings)))
                return false;
        const QList<QPixmap> markers = MarkerImages(form.devicePixelRatioF(), darkDrawings);
        for (int i = 0; i < 4; ++i)
            if (form.ilImages.value(i).toImage() != markers.value(i).toImage()) return false;
        return form.Model()->MarkerPicture(1).toImage() == markers.value(3).toImage();
    };
    QApplication::setPalette(dark);
    TForm1& form = Open("#" + kRow);
    QVERIFY(shows(form, true));
    QApplication::setPalette(light);
    QTRY_VERIFY(shows(form, false));
    QApplication::setPalette(dark);
    QTRY_VERIFY(shows(form, true));
    QApplication::setPalette(before);
}

QTEST_MAIN(DesktopRulesTest)
#include "DesktopRulesTest.moc"
