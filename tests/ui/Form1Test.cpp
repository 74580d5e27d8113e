// The main window and its grid, driven through the real widgets with simulated presses
// and keys; boxes are answered through the message-box script.
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/ui/FormFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/ScheduleModel.h"
#include "ui/TableEdits.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/grid/SortGrid.h"

namespace {

// One row of the schedule file: marker, description, program, next run.
std::string Line(const std::string& marker, const std::string& description, const std::string& nextRun,
                 const std::string& program = "/bin/true") {
    return marker + "\t" + description + "\t" + program + "\t" + nextRun + "\t1 Tage Montag\t\r\n";
}

}  // namespace

class Form1Test : public QObject, public TFormFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstStartWithoutFiles();
    void markerPressWithEveryButton_data();
    void markerPressWithEveryButton();
    void doubleClickOnMarkerLeavesIt();
    void draggingARowKeepsItsMarker();
    void markerPicturesStandInTheirRows();
    void pressOutsideCellsChangesNothing();
    void cornerClickTogglesAndSortsByMarker();
    void leftClickOnCaptionDoesNotSortRightClickDoes();
    void nextRunSortsByValueOrAsText();
    void sortOfOneDataRowOnlyFlipsDirection();
    void maskFollowsMovedNextRunColumn();
    void openingAnyEditorHoldsOffTheTick();
    void clockPanelWaitsWhileNobodySeesIt();
    void invalidDateQuestion_data();
    void invalidDateQuestion();
    void emptiedProgramCellAsks();
    void saveBeforeTheQuestion_data();
    void saveBeforeTheQuestion();
    void questionInARealBoxOnLeavingTheCell_data();
    void questionInARealBoxOnLeavingTheCell();
    void tabAndShiftTabLeaveTheCell();
    void pastedTabsAndLineBreaksBecomeBlanks();
    void cycleDialogWritesNoTabsOrLineBreaks();
    void firstRunOptionsShowTheirColumn_data();
    void firstRunOptionsShowTheirColumn();
    void typingOldTextBackAsksNothing();
    void escapeCancelsTheEdit_data();
    void escapeCancelsTheEdit();
    void firstKeystrokeNarrowsColumnByFive();
    void dateWithoutTimeSurvivesTheEditor();
    void sortAsksAboutBadDateInItsOwnRow();
    void allBytesSurviveAnEdit();
    void closePrompt_data();
    void closePrompt();
    void failedSaveKeepsWindowOpen();
    void fileOfManyColumnsAndALongLineSurvivesASave();

private:
    QLineEdit* OpenEditor();
};

void Form1Test::init() {
    StartScriptedFixture();
}

void Form1Test::cleanup() {
    EndScriptedFixture();
}

QLineEdit* Form1Test::OpenEditor() {
    QTest::keyClick(Grid(), Qt::Key_F2);
    QLineEdit* editor = Grid()->Editor();
    if (editor) [&] { QTRY_VERIFY(editor->hasFocus()); }();
    return editor;
}

void Form1Test::firstStartWithoutFiles() {
    TForm1& form = Open("");
    QCOMPARE(form.Table().RowCount(), 2);
    QCOMPARE(Cell(form, 3, 0), QString::fromLatin1("Ausf\xFChrung"));
    QVERIFY(!form.Table().Modified());
    QCOMPARE(Grid()->ColWidth(0), 18);
    const QFontMetrics metrics(Grid()->font());
    for (int col = 1; col < 6; ++col)
        QCOMPARE(Grid()->ColWidth(col),
                 metrics.horizontalAdvance(TScheduleModel::BytesToText(form.Table().GetCell(col, 0))) + 10);
    QCOMPARE(form.findChild<QWidget*>("Panel1")->height(), 33);
    QVERIFY(form.RequestClose());
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    QVERIFY(!QFile::exists(dir_->filePath("Tarvimo.cfg")));
}

void Form1Test::markerPressWithEveryButton_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    for (auto [name, button] :
         {std::pair{"left", Qt::LeftButton}, {"right", Qt::RightButton}, {"middle", Qt::MiddleButton}})
        QTest::newRow(name) << button;
}

void Form1Test::markerPressWithEveryButton() {
    QFETCH(Qt::MouseButton, button);
    TForm1& form = Open(Line("", "a", "") + Line("#", "b", "") + Line("*", "c", ""));
    for (int row = 1; row <= 3; ++row) Click(button, 0, row);
    QCOMPARE(Column(form, 0), (QStringList{"#", "", "#"}));
    // Switching rows on and off is offered for saving at close.
    QVERIFY(form.Table().Modified());
}

void Form1Test::doubleClickOnMarkerLeavesIt() {
    TForm1& form = Open(Line("", "a", ""));
    QWidget* widget = Grid()->CellWidget(0, 1);
    const QPoint at = Grid()->CellRect(0, 1).center();
    // What the window system delivers for a double click: press, release, double click, release.
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &doubleClick);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QCOMPARE(Cell(form, 0, 1), QString());
}

void Form1Test::draggingARowKeepsItsMarker() {
    TForm1& form = Open(Line("", "a", "") + Line("", "b", "") + Line("", "c", ""));
    QWidget* widget = Grid()->CellWidget(0, 1);
    const QPoint from = Grid()->CellRect(0, 1).center();
    const QPoint to = Grid()->CellRect(0, 3).center() + QPoint(0, 4);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int y = from.y(); y <= to.y(); y += 4) {
        QMouseEvent move(QEvent::MouseMove, QPoint(from.x(), y), widget->mapToGlobal(QPoint(from.x(), y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    QCOMPARE(Column(form, 1), (QStringList{"b", "c", "a"}));
    QCOMPARE(Column(form, 0), (QStringList{"", "", ""}));
    QVERIFY(form.Table().Modified());
}

void Form1Test::markerPicturesStandInTheirRows() {
    TForm1& form = Open(Line("#", "a", "") + Line("*", "b", "") + Line("", "c", "") + Line(" #", "d", ""));
    QWidget* header = Grid()->CellWidget(0, 1);
    auto section = [&](int row) {
        return header->grab(Grid()->CellRect(0, row)).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = section(3);
    QCOMPARE(plain.size(), QSize(18, 17));
    QCOMPARE(section(4), plain);  // only the exact "#" switches a row off
    // Whole pictures, 1 pixel right of the section's left edge, their tops on its top edge,
    // and no marker words drawn over them.
    for (auto [row, image] : {std::pair{1, 3}, {2, 1}}) {
        QImage expected = plain;
        QPainter painter(&expected);
        painter.drawPixmap(1, 0, form.ilImages.at(image));
        painter.end();
        QCOMPARE(section(row), expected);
    }
    form.Model()->SetCellText(0, 1, QString());
    QTRY_COMPARE(section(1), plain);
}

void Form1Test::pressOutsideCellsChangesNothing() {
    TForm1& form = Open(Line("", "a", ""));
    const QRect last = Grid()->CellRect(5, 1);
    QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, QPoint(10, last.bottom() + 20));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, QPoint(last.right() + 20, last.center().y()));
    QCOMPARE(Column(form, 0), QStringList{""});
    QVERIFY(!form.Table().Modified());
}

void Form1Test::cornerClickTogglesAndSortsByMarker() {
    TForm1& form = Open(Line("", "1", "") + Line("#", "2", "") + Line("*", "3", "") + Line("", "4", "") +
                        Line("#", "5", ""));
    Click(Qt::LeftButton, 0, 0);
    QCOMPARE(Cell(form, 0, 0), QString("#"));
    QCOMPARE(Column(form, 1), (QStringList{"3", "2", "5", "1", "4"}));
    Click(Qt::LeftButton, 0, 0);
    QCOMPARE(Cell(form, 0, 0), QString());
    QCOMPARE(Column(form, 1), (QStringList{"1", "4", "2", "5", "3"}));
}

void Form1Test::leftClickOnCaptionDoesNotSortRightClickDoes() {
    TForm1& form = Open(Line("", "b", "") + Line("", "A", "") + Line("", "a", "") + Line("", "C", ""));
    Click(Qt::LeftButton, 1, 0);
    QCOMPARE(Column(form, 1), (QStringList{"b", "A", "a", "C"}));
    QVERIFY(!form.Table().Modified());
    Click(Qt::RightButton, 1, 0);
    QCOMPARE(Column(form, 1), (QStringList{"C", "b", "A", "a"}));
    QCOMPARE(Grid()->SortColumn(), 1);
    QVERIFY(form.Table().Modified());
    Click(Qt::MiddleButton, 1, 0);
    QCOMPARE(Column(form, 1), (QStringList{"A", "a", "b", "C"}));
    // A press with a modifier held at the release does not sort.
    QWidget* header = Grid()->CellWidget(1, 0);
    const QPoint at = Grid()->CellRect(1, 0).center();
    QTest::mousePress(header, Qt::RightButton, {}, at);
    QTest::mouseRelease(header, Qt::RightButton, Qt::ShiftModifier, at);
    QCOMPARE(Column(form, 1), (QStringList{"A", "a", "b", "C"}));
}

void Form1Test::nextRunSortsByValueOrAsText() {
    TForm1& form = Open(Line("", "x", "02.01.2005 10:00") + Line("", "y", "15.12.2004") +
                        Line("", "z", "01.02.2004 10:00"));
    Click(Qt::RightButton, 3, 0);
    QCOMPARE(Column(form, 1), (QStringList{"x", "y", "z"}));
    form.Model()->SetCellText(3, 2, QString());
    Click(Qt::RightButton, 3, 0);  // ascending, as text: the empty cell first
    QCOMPARE(Column(form, 1), (QStringList{"y", "z", "x"}));
}

void Form1Test::sortOfOneDataRowOnlyFlipsDirection() {
    TForm1& form = Open(Line("", "a", ""));
    QVERIFY(Grid()->SortAscending());
    Click(Qt::RightButton, 2, 0);
    QVERIFY(!Grid()->SortAscending());
    QVERIFY(!form.Table().Modified());
    Click(Qt::RightButton, 2, 0);
    QVERIFY(Grid()->SortAscending());
}

void Form1Test::maskFollowsMovedNextRunColumn() {
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05"));
    Grid()->horizontalHeader()->moveSection(2, 4);  // what a drag of the caption does
    QCOMPARE(Cell(form, 5, 0), QString::fromLatin1("Ausf\xFChrung"));
    QCOMPARE(Cell(form, 5, 1), QString("14.12.2004 13:05"));
    QCOMPARE(Grid()->horizontalHeader()->visualIndex(4), 4);
    Grid()->SetCurrentCell(5, 1);
    QLineEdit* editor = OpenEditor();
    QVERIFY(editor);
    QVERIFY(!editor->inputMask().isEmpty());
    QCOMPARE(editor->displayText(), QString("14.12.2004 13:05"));
    QTest::keyClick(editor, Qt::Key_Escape);
    Grid()->SetCurrentCell(3, 1);
    editor = OpenEditor();
    QVERIFY(editor);
    QVERIFY(editor->inputMask().isEmpty());
}

void Form1Test::openingAnyEditorHoldsOffTheTick() {
    TForm1& form = Open(Line("", "a", ""));
    form.HoldOffTicks() = 0;
    Grid()->SetCurrentCell(1, 1);
    QVERIFY(OpenEditor());
    QCOMPARE(form.HoldOffTicks(), 30);
}

// The tick keeps the clock's text; the panel takes it only while the window can be seen
// (not in the tray, not minimised), and has the current one the moment it shows again.
void Form1Test::clockPanelWaitsWhileNobodySeesIt() {
    TForm1& form = Open(Line("", "a", ""));
    form.Timer1->stop();
    const auto* panel = form.findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    QVERIFY(panel);
    const auto tickAt = [&](int minute) {
        clock_.Set(*tarvimo::EncodeDate(2026, 6, 15) + minute / (24.0 * 60));
        form.HoldOffTicks() = 0;
        form.Timer1Timer();
        return QString::fromStdString(
            tarvimo::FormatDateTimeText(clock_.CurrentDateTime(), tarvimo::kClockPattern));
    };
    const QString first = tickAt(1);
    QCOMPARE(panel->text(), first);
    // Its height is fixed where the status bar laid it out, beside the other panel.
    QCOMPARE(panel->height(), form.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->height());

    form.hide();
    const QString second = tickAt(2);
    QCOMPARE(panel->text(), first);
    QCOMPARE(form.StatusText(0), second);
    form.show();
    QCOMPARE(panel->text(), second);

    form.setWindowState(Qt::WindowMinimized);
    const QString third = tickAt(3);
    QCOMPARE(panel->text(), second);
    form.setWindowState(Qt::WindowNoState);
    QCOMPARE(panel->text(), third);
}

void Form1Test::invalidDateQuestion_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("No restores") << false;
    QTest::newRow("Yes keeps") << true;
}

void Form1Test::invalidDateQuestion() {
    QFETCH(bool, accept);
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05") + Line("", "b", "15.12.2004 13:05"));
    Select(3, 1);
    QTest::keyClick(Grid(), '3');  // the first digit opens the editor
    QVERIFY(Grid()->Editor());
    QTest::keyClicks(Grid()->Editor(), "10220051000");
    QVERIFY(Grid()->EditorMode());
    QCOMPARE(Cell(form, 3, 1), QString("31.02.2005 10:00"));
    QVERIFY(form.Table().Modified());
    TMessageBoxes::Script({accept ? QMessageBox::Yes : QMessageBox::No});
    QTest::keyClick(Grid()->Editor(), Qt::Key_Down);
    QCOMPARE(Grid()->Row(), 2);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].caption, QString::fromUtf8("Ungültiges Datum !"));
    QCOMPARE(log[0].text, QString::fromUtf8("Ungültiges Datum übernehmen ?"));
    QCOMPARE(Cell(form, 3, 1), QString(accept ? "31.02.2005 10:00" : "14.12.2004 13:05"));
    QCOMPARE(form.Table().Modified(), accept);
}

void Form1Test::emptiedProgramCellAsks() {
    TForm1& form = Open(Line("", "a", ""));
    Select(2, 1);
    QLineEdit* editor = OpenEditor();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QCOMPARE(Cell(form, 2, 1), QString());
    TMessageBoxes::Script({QMessageBox::No});
    QTest::keyClick(editor, Qt::Key_Return);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].text, QString::fromUtf8("Programm nicht ausführbar. Trotzdem übernehmen ?"));
    QCOMPARE(Cell(form, 2, 1), QString("/bin/true"));
    QVERIFY(!form.Table().Modified());
}

// Saved while the typed text still waits for its check, the file holds that text: put
// back by No, the old text is a change the file does not have yet.
void Form1Test::saveBeforeTheQuestion_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

void Form1Test::saveBeforeTheQuestion() {
    QFETCH(bool, accept);
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05") + Line("", "b", "15.12.2004 13:05"));
    Select(3, 1);
    QTest::keyClick(Grid(), '3');
    QTest::keyClicks(Grid()->Editor(), "10220051000");
    QTest::keyClick(Grid()->Editor(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!form.Table().Modified());
    const std::string saved = ReadFile(dir_->filePath("Tarvimo.cfg"));
    QVERIFY(saved.find("31.02.2005 10:00") != std::string::npos);
    TMessageBoxes::Script({accept ? QMessageBox::Yes : QMessageBox::No});
    QTest::keyClick(Grid()->Editor(), Qt::Key_Down);
    QCOMPARE(TMessageBoxes::TakeLog().size(), 1);
    QCOMPARE(Cell(form, 3, 1), QString(accept ? "31.02.2005 10:00" : "14.12.2004 13:05"));
    QCOMPARE(form.Table().Modified(), !accept);
    // So closing offers to save the old text back.
    TMessageBoxes::Script({QMessageBox::Yes});
    QVERIFY(form.RequestClose());
    QCOMPARE(TMessageBoxes::TakeLog().size(), accept ? 0 : 1);
    QCOMPARE(ReadFile(dir_->filePath("Tarvimo.cfg")) == saved, accept);
}

// A real box takes the focus from the cell's editor, which closes it while the question
// is still open; leaving the cell by Enter, Tab or a click must survive that whichever
// way the box is answered.
void Form1Test::questionInARealBoxOnLeavingTheCell_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leave");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("caption");
    const QString date = QStringLiteral("31022026 1000"), program = QStringLiteral("/nicht/da");
    const QString badDate = QString::fromUtf8("Ungültiges Datum !"),
                  badProgram = QString::fromUtf8("Ungültiges Programm !");
    for (int leave : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Tab), 0}) {
        for (bool accept : {true, false}) {
            const QString how = QStringLiteral("%1 %2").arg(
                leave == 0 ? QStringLiteral("click") : QKeySequence(leave).toString(), accept ? "Yes" : "No");
            QTest::newRow(qPrintable("date, " + how)) << 3 << date << leave << accept << badDate;
            QTest::newRow(qPrintable("program, " + how)) << 2 << program << leave << accept << badProgram;
        }
    }
}

void Form1Test::questionInARealBoxOnLeavingTheCell() {
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(bool, accept);
    QFETCH(QString, caption);
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05") + Line("", "b", "15.12.2004 13:05"));
    const QString before = Cell(form, col, 1);
    Select(col, 1);
    QTest::keyClick(Grid(), typed[0].toLatin1());  // the first character opens the editor
    QPointer<QLineEdit> editor = Grid()->Editor();
    QVERIFY(editor);
    QTest::keyClicks(editor, typed.mid(1));
    const QString entered = Cell(form, col, 1);
    QVERIFY(entered != before);
    QVERIFY(form.Table().Modified());

    TMessageBoxes::AnswerShown({accept ? QMessageBox::Yes : QMessageBox::No});
    if (leave == 0)
        Select(col, 2);
    else
        QTest::keyClick(editor, Qt::Key(leave));
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].caption, caption);
    QCOMPARE(Cell(form, col, 1), accept ? entered : before);
    QCOMPARE(form.Table().Modified(), accept);
    QTRY_VERIFY(!editor);
    if (leave == Qt::Key_Tab)  // on to the next cell, editing it
        QCOMPARE(std::pair(Grid()->Col(), Grid()->EditorMode()), std::pair(col + 1, true));
    else
        QVERIFY(!Grid()->EditorMode());
    // The grid goes on working: the next cell can be edited as usual.
    TMessageBoxes::Script({});
    Select(1, 2);
    QTest::keyClicks(Grid(), "z");
    QCOMPARE(Cell(form, 1, 2), QString("z"));
}

// Tab and Shift+Tab go to the next and the previous cell as the arrows go to theirs, the
// check of the cell left included, from the grid and from a cell's editor whatever it
// holds; a tab never becomes part of the text, not even one an input method hands over.
void Form1Test::tabAndShiftTabLeaveTheCell() {
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05") + Line("", "b", "15.12.2004 13:05"));
    const auto at = [this] { return std::pair(Grid()->Col(), Grid()->Row()); };
    Select(1, 1);
    QTest::keyClick(Grid(), Qt::Key_Tab);
    QCOMPARE(at(), std::pair(2, 1));
    QVERIFY(!Grid()->EditorMode());
    QTest::keyClick(Grid(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(at(), std::pair(1, 1));
    Select(5, 1);  // a row's last cell: on to the next row's first
    QTest::keyClick(Grid(), Qt::Key_Tab);
    QCOMPARE(at(), std::pair(1, 2));
    QTest::keyClick(Grid(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(at(), std::pair(5, 1));
    QInputMethodEvent typedTab;
    typedTab.setCommitString(QStringLiteral("\t"));
    QApplication::sendEvent(Grid(), &typedTab);
    QCOMPARE(std::pair(at(), Grid()->EditorMode()), std::pair(std::pair(1, 2), false));
    QVERIFY(!form.Table().Modified());

    // From an editor: the text stays as typed, and the next cell is edited.
    Select(1, 1);
    QTest::keyClick(Grid(), 'N');  // the first character opens the editor
    QTest::keyClicks(Grid()->Editor(), "eu");
    QTest::keyClick(Grid()->Editor(), Qt::Key_Tab);
    QCOMPARE(Cell(form, 1, 1), QString("Neu"));
    QCOMPARE(std::pair(at(), Grid()->EditorMode()), std::pair(std::pair(2, 1), true));
    QTest::keyClick(Grid()->Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(std::pair(at(), Grid()->EditorMode()), std::pair(std::pair(1, 1), true));
    QTest::keyClick(Grid()->Editor(), Qt::Key_End);  // the editor opens with its text selected
    QTest::keyClicks(Grid()->Editor(), "x");
    QApplication::sendEvent(Grid()->Editor(), &typedTab);
    QCOMPARE(Cell(form, 1, 1), QString("Neux"));
    QCOMPARE(std::pair(at(), Grid()->EditorMode()), std::pair(std::pair(2, 1), true));
    QTest::keyClick(Grid()->Editor(), Qt::Key_Escape);

    // A next run typed halfway: Tab leaves it with the question, as any move does.
    Select(3, 1);
    QTest::keyClick(Grid(), '3');
    QTest::keyClicks(Grid()->Editor(), "102");
    QCOMPARE(Cell(form, 3, 1), QString("31.02.    "));
    TMessageBoxes::Script({QMessageBox::No});
    QTest::keyClick(Grid()->Editor(), Qt::Key_Tab);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].text, QString::fromUtf8("Ungültiges Datum übernehmen ?"));
    QCOMPARE(Cell(form, 3, 1), QString("14.12.2004 13:05"));
    QCOMPARE(at(), std::pair(4, 1));
    QVERIFY(form.Table().Modified());  // the description typed above
}

// Tab, CR and LF separate the schedule file's cells and rows: a cell never holds one.
void Form1Test::pastedTabsAndLineBreaksBecomeBlanks() {
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05"));
    Select(1, 1);
    QLineEdit* editor = OpenEditor();
    QVERIFY(editor);
    editor->selectAll();
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8("Sicherung\t/bin/true\t16.12.2026 08:00\r\n\tx\nä"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    const QString blanks = QString::fromUtf8("Sicherung /bin/true 16.12.2026 08:00   x ä");
    QCOMPARE(editor->text(), blanks);
    QCOMPARE(Cell(form, 1, 1), blanks);
    QVERIFY(form.Table().Modified());
    // Pasted in the middle, the caret stays behind what was pasted.
    editor->setCursorPosition(9);
    QGuiApplication::clipboard()->setText(QStringLiteral("\n!\t"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->cursorPosition(), 12);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(QString::fromLatin1(form.Table().GetCell(1, 1)),
             QString::fromLatin1("Sicherung !  /bin/true 16.12.2026 08:00   x \xE4"));
    QCOMPARE(form.Table().RowCount(), 2);
}

void Form1Test::cycleDialogWritesNoTabsOrLineBreaks() {
    TForm1& form = Open(Line("", "a", "14.12.2004 13:05"));
    TOKHelpBottomDlg* dialog = &form.CycleDialog();
    QVERIFY(dialog);
    bool pasted = false;
    QString pastedUnit;
    QTimer poll;
    connect(&poll, &QTimer::timeout, dialog, [&] {
        if (!dialog->isVisible() || pasted) return;
        pasted = true;
        QLineEdit* unit = dialog->ComboBox1->lineEdit();
        unit->setFocus();
        unit->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("Stunden\tMontag\r\n2"));
        QTest::keyClick(unit, Qt::Key_V, Qt::ControlModifier);
        pastedUnit = unit->text();
        QTest::keyClick(unit, Qt::Key_Return);  // OK
    });
    poll.start(10);
    Click(Qt::LeftButton, 4, 1);
    QTRY_VERIFY(pasted && !dialog->isVisible());
    // The unit edit shows blanks as the paste lands, as the grid's editor does.
    QCOMPARE(pastedUnit, QStringLiteral("Stunden Montag  2"));
    const std::string cycle = form.Table().GetCell(4, 1);
    QVERIFY2(cycle.find_first_of("\t\r\n") == std::string::npos, cycle.c_str());
    QVERIFY2(cycle.starts_with("1 Stunden Montag "), cycle.c_str());
}

// The first options of a table make the "Optionen" column: appended, or an empty column
// taking the caption. The grid shows it at once, and the user's place and widths stay.
void Form1Test::firstRunOptionsShowTheirColumn_data() {
    QTest::addColumn<bool>("emptyColumn");
    QTest::newRow("appended") << false;
    QTest::newRow("an empty column takes the caption") << true;
}

void Form1Test::firstRunOptionsShowTheirColumn() {
    QFETCH(bool, emptyColumn);
    std::string rows = Line("", "a", "14.12.2004 13:05") + Line("", "b", "14.12.2004 13:05");
    if (emptyColumn) {
        // One more cell, empty, at the end of every line, the header's included.
        std::string bytes = std::string(kHeader).insert(std::strlen(kHeader) - 2, "\t");
        for (const char* description : {"a", "b"}) {
            std::string line = Line("", description, "14.12.2004 13:05");
            bytes += line.insert(line.size() - 2, "\t");
        }
        WriteFile(dir_->filePath("Tarvimo.cfg"), bytes);
        rows.clear();
    }
    TForm1& form = Open(rows);
    const int columns = form.Table().ColCount();
    QCOMPARE(columns, emptyColumn ? 7 : 6);
    Select(2, 2);
    Grid()->SetColWidth(1, 123);

    QVERIFY(form.Edits().SetRunOptions(2, "Einzeln"));
    QCOMPARE(form.Table().ColCount(), 7);
    QCOMPARE(form.Model()->columnCount(), 6);
    QCOMPARE(form.Model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Optionen"));
    QCOMPARE(Grid()->horizontalHeader()->count(), 6);
    QCOMPARE(form.Model()->data(form.Model()->IndexOfCell(6, 2)).toString(), QStringLiteral("Einzeln"));
    QVERIFY2(Grid()->ColWidth(6) >= form.Model()->ColumnTextWidth(6), "the column fits its caption");
    QCOMPARE(Grid()->Col(), 2);
    QCOMPARE(Grid()->Row(), 2);
    QCOMPARE(Grid()->ColWidth(1), 123);
    QVERIFY(form.Table().Modified());

    QVERIFY(!form.Edits().SetRunOptions(1, "Einzeln\x1b"));
    QCOMPARE(Cell(form, 6, 1), QString());
}

void Form1Test::typingOldTextBackAsksNothing() {
    TForm1& form = Open(Line("", "abc", "14.12.2004 13:05"));
    Select(3, 1);
    QLineEdit* editor = OpenEditor();
    QVERIFY(editor);
    editor->setCursorPosition(16);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, "5");
    QCOMPARE(Cell(form, 3, 1), QString("14.12.2004 13:05"));
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    QVERIFY(form.Table().Modified());
}

void Form1Test::escapeCancelsTheEdit_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("modifiedBefore");
    QTest::addColumn<bool>("savedWhileEditing");
    QTest::newRow("description") << 1 << "x" << false << false;
    QTest::newRow("masked next run") << 3 << "15" << false << false;
    QTest::newRow("table changed before") << 1 << "x" << true << false;
    // The file then holds the text typed, the table the old one: closing offers to save.
    QTest::newRow("saved while editing") << 1 << "x" << false << true;
}

// Escape brings back the cell and Modified as they were when the editor opened: nothing
// is asked on leaving the cell, and the file keeps (or gets back) the old text.
void Form1Test::escapeCancelsTheEdit() {
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(bool, modifiedBefore);
    QFETCH(bool, savedWhileEditing);
    TForm1& form = Open(Line("", "abc", "14.12.2004 13:05") + Line("", "b", "15.12.2004 13:05"));
    const std::string file = ReadFile(dir_->filePath("Tarvimo.cfg"));
    form.Table().SetModified(modifiedBefore);
    const QString before = Cell(form, col, 1);
    Grid()->SetCurrentCell(col, 1);
    QTest::keyClick(Grid(), typed[0].toLatin1());  // the first character opens the editor
    QPointer<QLineEdit> editor = Grid()->Editor();
    QVERIFY(editor);
    QTest::keyClicks(editor, typed.mid(1));
    QVERIFY(Cell(form, col, 1) != before);
    QVERIFY(form.Table().Modified());
    if (savedWhileEditing) QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);

    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!Grid()->EditorMode());
    QVERIFY(Grid()->hasFocus());
    QCOMPARE(Cell(form, col, 1), before);
    QCOMPARE(form.Table().Modified(), modifiedBefore || savedWhileEditing);
    Select(col, 2);
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    TMessageBoxes::Script({QMessageBox::Yes});
    QVERIFY(form.RequestClose());
    QCOMPARE(TMessageBoxes::TakeLog().size(), modifiedBefore || savedWhileEditing ? 1 : 0);
    QCOMPARE(ReadFile(dir_->filePath("Tarvimo.cfg")), file);
}

void Form1Test::firstKeystrokeNarrowsColumnByFive() {
    TForm1& form = Open(Line("", "a rather long description", "") + Line("", "short", ""));
    const int before = Grid()->ColWidth(1);
    QCOMPARE(before, form.Model()->ColumnTextWidth(1) + 10);
    Select(1, 2);
    QTest::keyClicks(Grid(), "x");
    QCOMPARE(Cell(form, 1, 2), QString("x"));
    QCOMPARE(Grid()->ColWidth(1), before - 5);
    // Typing past the widest text widens the column with every keystroke.
    QTest::keyClicks(Grid()->Editor(), " and an even longer description than before");
    QCOMPARE(
        Grid()->ColWidth(1),
        QFontMetrics(Grid()->font()).horizontalAdvance("x and an even longer description than before") + 5);
}

void Form1Test::dateWithoutTimeSurvivesTheEditor() {
    TForm1& form = Open(Line("", "a", "15.12.2004") + Line("", "b", ""));
    Select(3, 1);
    QLineEdit* editor = OpenEditor();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    Select(3, 2);
    QCOMPARE(Cell(form, 3, 1), QString("15.12.2004"));
    QVERIFY(!form.Table().Modified());
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    // Changing the date and leaving the time blank gives the date alone.
    Select(3, 1);
    editor = OpenEditor();
    QVERIFY(editor);
    editor->setCursorPosition(1);
    QTest::keyClicks(editor, "6");
    QCOMPARE(Cell(form, 3, 1), QString("16.12.2004"));
    Select(3, 2);
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
}

void Form1Test::sortAsksAboutBadDateInItsOwnRow() {
    TForm1& form = Open(Line("", "b", "14.12.2004 13:05") + Line("", "a", "15.12.2004 13:05"));
    // Now a bad date is typed and the rows are sorted before the cell is left.
    Select(3, 2);
    QTest::keyClick(Grid(), '9');
    QVERIFY(Grid()->EditorMode());
    QCOMPARE(Cell(form, 3, 2), QString("9 .  .    "));
    TMessageBoxes::Script({QMessageBox::No});
    Click(Qt::RightButton, 1, 0);  // closes the editor and does not sort
    QCOMPARE(Column(form, 1), (QStringList{"b", "a"}));
    QVERIFY(TMessageBoxes::TakeLog().isEmpty());
    Click(Qt::RightButton, 1, 0);  // asks first, then sorts ascending
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(Column(form, 1), (QStringList{"a", "b"}));
    QCOMPARE(Column(form, 3), (QStringList{"15.12.2004 13:05", "14.12.2004 13:05"}));
}

void Form1Test::allBytesSurviveAnEdit() {
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '\t' && byte != '\r' && byte != '\n') everyByte.push_back(static_cast<char>(byte));
    TForm1& form = Open(Line("", "a", ""));
    form.Model()->SetCellText(5, 1, TScheduleModel::BytesToText(everyByte));
    QCOMPARE(form.Table().GetCell(5, 1), everyByte);
    Select(5, 1);
    QLineEdit* editor = OpenEditor();
    QVERIFY(editor);
    editor->end(false);
    QTest::keyClicks(editor, "x");
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(form.Table().GetCell(5, 1), everyByte + "x");
}

void Form1Test::closePrompt_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("unmodified: no question") << false << int(QMessageBox::Yes) << false;
    QTest::newRow("Ja saves") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("Nein does not") << true << int(QMessageBox::No) << false;
}

void Form1Test::closePrompt() {
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    TForm1& form = Open(Line("", "a", ""));
    const std::string before = ReadFile(dir_->filePath("Tarvimo.cfg"));
    if (modified) Click(Qt::LeftButton, 0, 1);
    TMessageBoxes::Script({QMessageBox::StandardButton(answer)});
    QSignalSpy closed(&form, &TForm1::formClosed);
    QVERIFY(form.RequestClose());
    QCOMPARE(closed.size(), 1);
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), modified ? 1 : 0);
    if (modified) {
        QCOMPARE(log[0].caption, QString::fromUtf8("Bestätigung"));
        QCOMPARE(log[0].text, QString("Einstellungen speichern?"));
    }
    const std::string after = ReadFile(dir_->filePath("Tarvimo.cfg"));
    QCOMPARE(after == before, !saved);
    if (saved) QCOMPARE(after, std::string(kHeader) + Line("#", "a", ""));
}

void Form1Test::failedSaveKeepsWindowOpen() {
    TForm1& form = Open(Line("", "a", ""), dir_->filePath("missing/Tarvimo.cfg"));
    Click(Qt::LeftButton, 0, 1);
    TMessageBoxes::Script({QMessageBox::Yes, QMessageBox::No});
    QVERIFY(!form.RequestClose());
    QVERIFY(form.isVisible());
    QVERIFY(form.Table().Modified());
    const auto log = TMessageBoxes::TakeLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1].caption, QString("Tarvimo"));
    QVERIFY(!log[1].text.isEmpty());
    // The next close asks again.
    QVERIFY(form.RequestClose());
    QCOMPARE(TMessageBoxes::TakeLog().size(), 1);
}

// No schedule, but a file someone wants back: a line of many tabs and a line of
// megabytes. The grid shows the first columns and says so; a save writes every byte.
void Form1Test::fileOfManyColumnsAndALongLineSurvivesASave() {
    const int columns = TScheduleModel::kMostShownColumns + 1500;
    std::string bytes = std::string(columns - 1, '\t') + "\r\n";
    std::string longLine(3 << 20, 'x');
    for (std::size_t i = 0; i < longLine.size(); i += 101) longLine[i] = static_cast<char>(0x80 + i % 0x7F);
    bytes += "\t" + longLine + std::string(columns - 2, '\t') + "\r\n";
    const QString schedule = dir_->filePath("Tarvimo.cfg");
    WriteFile(schedule, bytes);
    TForm1& form = Open("");
    QCOMPARE(form.Table().ColCount(), columns);
    QCOMPARE(form.Model()->columnCount(), TScheduleModel::kMostShownColumns - 1);
    auto* limit = form.findChild<QLabel*>("StatusColumnLimit");
    QVERIFY(limit && limit->isVisible());
    QVERIFY(limit->text().contains(QString::number(columns)));
    QVERIFY(Grid()->ColWidth(1) > 1000);  // the long text's column, as wide as it may be
    form.Button1Click();
    QVERIFY(ReadFile(schedule) == bytes);
}

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
