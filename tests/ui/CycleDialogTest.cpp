// The cycle dialog driven through its widgets: prefill from a cell, the text that OK
// gives back, Cancel in its three forms, keys, tab order and the count arrows.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <optional>
#include <string>

#include "tests/ui/FormFixture.h"
#include "ui/Unit2.h"
#include "ui/UpDown.h"

Q_DECLARE_METATYPE(std::string)

namespace {

const char* const kAllDays = "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";

// Opens the dialog on `cell` and lets `act` work on it once it is on screen. A check
// that fails inside `act` leaves the dialog open: it is then cancelled, so the test
// reports the failure instead of waiting forever.
std::optional<std::string> RunDialog(TOKHelpBottomDlg& dialog, const std::string& cell,
                                     std::function<void()> act) {
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (dialog.isVisible()) act();
        if (dialog.isVisible()) dialog.done(TOKBottomDlg::mrCancel);
    });
    return dialog.EditCycle(cell);
}

}  // namespace

class CycleDialogTest : public QObject {
    Q_OBJECT
private slots:
    void PrefillAndOkUnchanged_data();
    void PrefillAndOkUnchanged();
    void OkWritesTheChangedControls();
    void TypedUnitStaysAsTyped();
    void CancelEscapeAndCloseGiveNothing_data();
    void CancelEscapeAndCloseGiveNothing();
    void EnterOnACheckBoxIsOk();
    void TabOrderAndButtons();
    void ArrowsStepTheTypedNumber();
    void CaptionsFitTheirPlaces();
    void Screenshot();
};

void CycleDialogTest::PrefillAndOkUnchanged_data() {
    QTest::addColumn<std::string>("cell");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("days");
    QTest::addColumn<std::string>("back");

    const std::string all = std::string("2 Stunden ") + kAllDays;
    QTest::newRow("singular hour") << std::string("1 Stunde Montag") << "1"
                                   << "Stunden"
                                   << "Montag" << std::string("1 Stunde Montag");
    QTest::newRow("every day") << all << "2"
                               << "Stunden" << kAllDays << all;
    // An empty cell names no day, so the cycle it gives back never runs.
    QTest::newRow("empty") << std::string() << "1"
                           << "Minuten"
                           << "" << std::string("1 Minute");
    // "Wochen" is not in the list and shows all the same.
    QTest::newRow("weeks") << std::string("3 Wochen Montag") << "3"
                           << "Wochen"
                           << "Montag" << std::string("3 Wochen Montag");
    QTest::newRow("leading blanks") << std::string("  2 Stunden Freitag") << "2"
                                    << "Stunden"
                                    << "Freitag" << std::string("2 Stunden Freitag");
    QTest::newRow("typed order") << std::string("1 Tag Sonntag Montag") << "1"
                                 << "Tage"
                                 << "Montag Sonntag" << std::string("1 Tag Montag Sonntag");
    QTest::newRow("no number") << std::string("Stunde Montag") << "Stunde"
                               << "Stunden"
                               << "Montag" << std::string("Stunde Stunden Montag");
    QTest::newRow("unknown unit") << std::string("5 Std Montag") << "5"
                                  << "Minuten"
                                  << "Montag" << std::string("5 Minuten Montag");
    // Windows-1252 in the cell: shown as the character, written back as the byte.
    QTest::newRow("umlaut count") << std::string("f\xFCnf Tage Samstag") << "f\u00FCnf"
                                  << "Tage"
                                  << "Samstag" << std::string("f\xFCnf Tage Samstag");
}

void CycleDialogTest::PrefillAndOkUnchanged() {
    QFETCH(std::string, cell);
    QFETCH(QString, count);
    QFETCH(QString, unit);
    QFETCH(QString, days);
    QFETCH(std::string, back);

    TOKHelpBottomDlg dialog;
    // Whatever the last use left must not show through.
    dialog.Prefill("77 Monate Dienstag Mittwoch");
    auto result = RunDialog(dialog, cell, [&] {
        QCOMPARE(dialog.Edit1->text(), count);
        QCOMPARE(dialog.ComboBox1->currentText(), unit);
        QCOMPARE(CheckedDays(dialog), days);
        dialog.OKBtn->click();
    });
    QVERIFY(result.has_value());
    QCOMPARE(*result, back);
}

void CycleDialogTest::OkWritesTheChangedControls() {
    TOKHelpBottomDlg dialog;
    auto result = RunDialog(dialog, std::string("2 Stunden ") + kAllDays, [&] {
        dialog.CheckBox1->click();
        dialog.CheckBox7->click();
        dialog.Edit1->setText("1");
        dialog.ComboBox1->setCurrentIndex(2);  // "Tage"
        dialog.OKBtn->click();
    });
    QCOMPARE(result.value(), std::string("1 Tag Dienstag Mittwoch Donnerstag Freitag Samstag"));
}

void CycleDialogTest::TypedUnitStaysAsTyped() {
    // Enter in the unit box ends the dialog with OK and keeps the text as typed: not
    // added to the list, not replaced by the list's "Stunden".
    TOKHelpBottomDlg dialog;
    auto result = RunDialog(dialog, "2 Tage Montag", [&] {
        dialog.ComboBox1->setFocus();
        dialog.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(dialog.ComboBox1->lineEdit(), "stunden");
        QTest::keyClick(dialog.ComboBox1->lineEdit(), Qt::Key_Return);
    });
    QCOMPARE(result.value_or("(cancelled)"), std::string("2 stunden Montag"));
    QCOMPARE(dialog.ComboBox1->count(), 3);
}

void CycleDialogTest::CancelEscapeAndCloseGiveNothing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Abbrechen") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

void CycleDialogTest::CancelEscapeAndCloseGiveNothing() {
    QFETCH(int, way);
    TOKHelpBottomDlg dialog;
    auto result = RunDialog(dialog, "1 Stunde Montag", [&] {
        dialog.CheckBox3->click();
        dialog.Edit1->setText("9");
        if (way == 0)
            dialog.CancelBtn->click();
        else if (way == 1)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    QVERIFY(!result.has_value());
}

void CycleDialogTest::EnterOnACheckBoxIsOk() {
    TOKHelpBottomDlg dialog;
    auto result = RunDialog(dialog, "30 Minuten Samstag Sonntag", [&] {
        dialog.CheckBox6->setFocus();
        QTest::keyClick(dialog.CheckBox6, Qt::Key_Space);  // Samstag off
        QTest::keyClick(dialog.CheckBox6, Qt::Key_Return);
    });
    QCOMPARE(result.value_or("(cancelled)"), std::string("30 Minuten Sonntag"));
}

void CycleDialogTest::TabOrderAndButtons() {
    TOKHelpBottomDlg dialog;
    QVERIFY(dialog.OKBtn->isDefault());
    QVERIFY(!dialog.CancelBtn->isDefault());
    QCOMPARE(dialog.windowTitle(), QString("Eingabedialog Programmzyklus"));
    QCOMPARE(dialog.OKBtn->text(), QString("OK"));
    QCOMPARE(dialog.CancelBtn->text(), QString("Abbrechen"));

    QStringList visited;
    RunDialog(dialog, "", [&] {
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), dialog.OKBtn);
        for (int i = 0; i < 12; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        dialog.CancelBtn->click();
    });
    QCOMPARE(visited, QStringList({"OKBtn", "CancelBtn", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                   "CheckBox5", "CheckBox6", "CheckBox7", "Edit1", "ComboBox1", "OKBtn"}));
}

void CycleDialogTest::ArrowsStepTheTypedNumber() {
    TOKHelpBottomDlg dialog;
    // The prefill does not move the arrows' position: they start from the edit.
    dialog.Prefill("7 Stunden Montag");
    dialog.UpDown1->UpButton()->click();
    QCOMPARE(dialog.Edit1->text(), QString("8"));
    QTest::keyClick(dialog.Edit1, Qt::Key_Down);
    QTest::keyClick(dialog.Edit1, Qt::Key_Down);
    QCOMPARE(dialog.Edit1->text(), QString("6"));

    // Not a number: the step starts from where the arrows last stood.
    dialog.Edit1->setText("zwei");
    dialog.UpDown1->UpButton()->click();
    QCOMPARE(dialog.Edit1->text(), QString("7"));

    // The range is 1 to 1000, also for a number typed beyond it.
    dialog.Edit1->setText("1");
    dialog.UpDown1->DownButton()->click();
    QCOMPARE(dialog.Edit1->text(), QString("1"));
    dialog.Edit1->setText("5000");
    dialog.UpDown1->UpButton()->click();
    QCOMPARE(dialog.Edit1->text(), QString("1000"));
}

void CycleDialogTest::CaptionsFitTheirPlaces() {
    // The form is laid out in pixels; a face wider than the one it was made for would
    // cut off "Donnerstag" or the group captions.
    TOKHelpBottomDlg dialog;
    for (QCheckBox* box : dialog.DayBoxes())
        QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
    for (QGroupBox* group : {dialog.GroupBox1, dialog.GroupBox2}) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        QVERIFY2(group->rect().contains(label), qPrintable(group->objectName()));
    }
    QCOMPARE(dialog.size(), QSize(313, 209));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

void CycleDialogTest::Screenshot() {
    // Leaves a picture for a look by eye when TARVIMO_SCREENSHOT_DIR is set.
    QString dir = qEnvironmentVariable("TARVIMO_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("TARVIMO_SCREENSHOT_DIR not set");
    TOKHelpBottomDlg dialog;
    dialog.Prefill("3 Wochen Montag Mittwoch Freitag");
    dialog.show();
    QVERIFY(dialog.grab().save(dir + "/CycleDialog.png"));
}

QTEST_MAIN(CycleDialogTest)
#include "CycleDialogTest.moc"
