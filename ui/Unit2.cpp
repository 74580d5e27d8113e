#include "ui/Unit2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/CellTextValidator.h"
#include "ui/ScheduleModel.h"
#include "ui/UpDown.h"

TOKHelpBottomDlg::TOKHelpBottomDlg(QWidget* parent) : TOKBottomDlg(parent) {
    setObjectName("OKHelpBottomDlg");
    setWindowTitle("Eingabedialog Programmzyklus");
    SetClientSize(313, 209);
    Bevel1->setGeometry(8, 8, 297, 153);
    OKBtn->move(30, 172);
    CancelBtn->move(198, 172);

    GroupBox2 = new QGroupBox("Zykluszeit", this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(16, 16, 105, 137);

    Edit1 = new QLineEdit("2", GroupBox2);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(16, 32, 65, 24);
    QFont countFace = font();
    countFace.setPixelSize(13);
    Edit1->setFont(countFace);
    // Count and unit end up in a cell, which never holds the file's separators.
    Edit1->setValidator(new TCellTextValidator(Edit1));

    UpDown1 = new TUpDown(GroupBox2);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setGeometry(81, 32, 15, 24);
    UpDown1->SetRange(1, 1000);
    UpDown1->SetPosition(2);
    UpDown1->SetAssociate(Edit1);

    ComboBox1 = new QComboBox(GroupBox2);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(16, 80, 81, 21);
    ComboBox1->setEditable(true);
    ComboBox1->addItems({"Minuten", "Stunden", "Tage"});
    // What is typed stays as typed: Enter must neither add it to the list nor swap it
    // for a list item that differs only in case ("stunden" names no unit keyword).
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* completer = ComboBox1->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
    ComboBox1->setValidator(new TCellTextValidator(ComboBox1));
    ComboBox1->setEditText("Stunden");

    GroupBox1 = new QGroupBox("An diesen Tagen ausf\u00FChren", this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(144, 16, 153, 137);

    const char* const captions[7] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                     "Freitag", "Samstag",  "Sonntag"};
    QCheckBox** boxes[7] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4,
                            &CheckBox5, &CheckBox6, &CheckBox7};
    for (int i = 0; i < 7; ++i) {
        auto* box = new QCheckBox(captions[i], GroupBox1);
        box->setObjectName(QString("CheckBox%1").arg(i + 1));
        box->setGeometry(8, 16 + 16 * i, 97, 17);
        box->setChecked(true);
        *boxes[i] = box;
    }

    // OK, Cancel, the days Monday to Sunday, then count and unit. The arrows take no
    // focus; Up and Down in the count edit do their work.
    QWidget* order[] = {OKBtn,     CancelBtn, CheckBox1, CheckBox2, CheckBox3, CheckBox4,
                        CheckBox5, CheckBox6, CheckBox7, Edit1,     ComboBox1};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

std::array<QCheckBox*, 7> TOKHelpBottomDlg::DayBoxes() const {
    return {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7};
}

void TOKHelpBottomDlg::SetParts(const tarvimo::TCycleParts& parts) {
    auto boxes = DayBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(parts.days[i]);
    ComboBox1->setEditText(TScheduleModel::BytesToText(parts.unitText));
    Edit1->setText(TScheduleModel::BytesToText(parts.countText));
}

tarvimo::TCycleParts TOKHelpBottomDlg::Parts() const {
    tarvimo::TCycleParts parts;
    parts.countText = TScheduleModel::TextToBytes(Edit1->text());
    parts.unitText = TScheduleModel::TextToBytes(ComboBox1->currentText());
    auto boxes = DayBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) parts.days[i] = boxes[i]->isChecked();
    return parts;
}

void TOKHelpBottomDlg::Prefill(std::string_view cycleText) {
    SetParts(tarvimo::DecomposeCycleText(cycleText));
}

std::string TOKHelpBottomDlg::ComposedText() const {
    return tarvimo::ComposeCycleText(Parts());
}

std::optional<std::string> TOKHelpBottomDlg::EditCycle(std::string_view cycleText) {
    Prefill(cycleText);
    // Each opening starts on OK, as a freshly shown form does.
    OKBtn->setFocus();
    if (ShowModal() != mrOk) return std::nullopt;
    return ComposedText();
}
