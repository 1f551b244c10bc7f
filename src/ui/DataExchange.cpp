/*
 * Checks the numbers typed into dialog edits. On a bad value, Refuse opens the warning and returns
 * false at once. The caller's value is written only on success.
 */
#include "DataExchange.h"

#include "StringTable.h"
#include "UserQuestion.h"

#include <QLineEdit>
#include <QPointer>

namespace DataExchange {

namespace {

bool Refuse(QLineEdit* edit, const QString& message) {
    // Thanks to QPointer, the callback does nothing if the edit is gone by the time the box
    // closes.
    UserQuestion::Tell(edit->window(), QMessageBox::Warning, message, [edit = QPointer(edit)] {
        if (!edit)
            return;
        edit->setFocus();
        edit->selectAll();
    });
    return false;
}

bool IsUnsignedText(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar ch) { return ch >= '0' && ch <= '9'; });
}

} // namespace

bool ReadInt(QLineEdit* edit, int lower, int upper, int& value) {
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok)
        return Refuse(edit, Res::LoadResString(Res::IDS_PARSE_INT));
    if (number < lower || number > upper)
        return Refuse(edit, Res::LoadResString(Res::IDS_PARSE_INT_RANGE)
                                .arg(QString::number(lower), QString::number(upper)));
    value = number;
    return true;
}

bool ReadUnsigned(QLineEdit* edit, int upper, int& value) {
    const QString text = edit->text().trimmed();
    bool ok = false;
    const int number = text.toInt(&ok);
    // The digit check rejects "+5" and "-1", which toInt would accept. The ok flag catches numbers
    // too large for an int.
    if (!IsUnsignedText(text) || !ok || number > upper)
        return Refuse(edit, Res::LoadResString(Res::IDS_PARSE_UINT));
    value = number;
    return true;
}

} // namespace DataExchange
