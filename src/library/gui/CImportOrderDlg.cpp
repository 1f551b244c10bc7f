/*
 * Lets the user choose which files from a set of paths to import, and in what order, using two
 * list widgets. The constructor fills the left list sorted by display text. The move, delete,
 * shift and double-click actions pass items between the lists, and AddRow keeps the left list
 * sorted on every arrival. Each item carries its exact path under kPathRole. accept reads those
 * paths into m_paths, from the right list if it has rows and otherwise from the left.
 */
#include "CImportOrderDlg.h"

#include "CGradientButton.h"
#include "LocalPath.h"
#include "StringTable.h"
#include "UserQuestion.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {
// A role past Qt::UserRole, so the exact path never collides with the readable text held under
// Qt::DisplayRole.
constexpr int kPathRole = Qt::UserRole + 1;
enum ControlId {
    IDC_LEFT_LIST = 1121,
    IDC_LEFT_DELETE = 1122,
    IDC_LEFT_UP = 1123,
    IDC_LEFT_DOWN = 1124,
    IDC_RIGHT_LIST = 1125,
    IDC_RIGHT_DELETE = 1126,
    IDC_RIGHT_UP = 1127,
    IDC_RIGHT_DOWN = 1128,
    IDC_MOVE_RIGHT = 1129,
    IDC_MOVE_LEFT = 1130,
    IDC_IMPORT = 1,
    IDC_CANCEL = 2,
};

// Rows show readable paths and keep the exact ones.
QListWidgetItem* NewItem(const QString& path) {
    auto* item = new QListWidgetItem(LocalPath::display(path));
    item->setData(kPathRole, path);
    return item;
}

// A list widget has one column, so each selected row gives one index. Sorting ascending lets
// callers take items from the last row first without shifting the rows still to be taken.
QList<int> SelectedRows(const QListWidget* list) {
    QList<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}
} // namespace

// m_paths starts as the given paths, so Paths() returns them unchanged when the dialog is
// cancelled.
CImportOrderDlg::CImportOrderDlg(const QStringList& paths, QWidget* parent)
    : QDialog(parent), m_paths(paths) {
    setObjectName(QStringLiteral("110"));
    setWindowTitle(QStringLiteral("导入初始化"));
    auto* grid = new QGridLayout(this);
    m_left = AddList(IDC_LEFT_LIST);
    m_right = AddList(IDC_RIGHT_LIST);
    grid->addWidget(new QLabel(QStringLiteral("当前顺序")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("新顺序")), 0, 2);
    grid->addWidget(m_left, 1, 0, 6, 1);
    grid->addWidget(m_right, 1, 2, 6, 1);
    const auto button = [this](int id, const char* text, auto handler) {
        auto* pushButton = new CGradientButton(QString::fromUtf8(text), this);
        pushButton->setObjectName(QString::number(id));
        // With auto-default off on every button, Enter triggers only the import button, which is
        // made default below.
        pushButton->setAutoDefault(false);
        connect(pushButton, &QPushButton::clicked, this, handler);
        return pushButton;
    };
    grid->addWidget(button(IDC_MOVE_RIGHT, "右移", [this] { MoveRows(m_left, m_right); }), 1, 1);
    grid->addWidget(button(IDC_MOVE_LEFT, "左移", [this] { MoveRows(m_right, m_left); }), 2, 1);
    grid->addWidget(button(IDC_LEFT_DELETE, "删除", [this] { DeleteRows(m_left); }), 7, 0);
    grid->addWidget(button(IDC_LEFT_UP, "上移", [this] { Shift(m_left, -1); }), 8, 0);
    grid->addWidget(button(IDC_LEFT_DOWN, "下移", [this] { Shift(m_left, 1); }), 9, 0);
    grid->addWidget(button(IDC_RIGHT_DELETE, "删除", [this] { DeleteRows(m_right); }), 7, 2);
    grid->addWidget(button(IDC_RIGHT_UP, "上移", [this] { Shift(m_right, -1); }), 8, 2);
    grid->addWidget(button(IDC_RIGHT_DOWN, "下移", [this] { Shift(m_right, 1); }), 9, 2);
    QPushButton* ok = button(IDC_IMPORT, "导入", [this] { accept(); });
    ok->setDefault(true);
    grid->addWidget(ok, 10, 1);
    grid->addWidget(button(IDC_CANCEL, "取消", [this] { reject(); }), 11, 1);
    auto* note = new QLabel(QStringLiteral("说明：如果右侧列表不为空，则仅导入右侧列表中的文件，如"
                                           "果右侧列表为空，则导入左侧列表中的文件。"
                                           "您可以随意调整文件顺序。"));
    note->setWordWrap(true);
    grid->addWidget(note, 12, 0, 1, 3);
    // Sorted once rather than placed one by one: a folder may hold tens of
    // thousands of files.
    QList<QListWidgetItem*> items;
    for (const QString& path : paths)
        items << NewItem(path);
    // stable_sort keeps paths with equal display text in their given order. This matches AddRow,
    // which places an arriving row after equal texts.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto* a, const auto* b) { return a->text() < b->text(); });
    for (QListWidgetItem* item : items)
        m_left->addItem(item);
    resize(1000, 480);
}

QListWidget* CImportOrderDlg::AddList(int id) {
    auto* list = new QListWidget(this);
    list->setObjectName(QString::number(id));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(445);
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem* item) {
        // A double-clicked row leaves its list for the other one. Arriving on the left it is put
        // in its sorted place; arriving on the right it goes to the end.
        AddRow(list == m_left ? m_right : m_left, list->takeItem(list->row(item)));
    });
    return list;
}

void CImportOrderDlg::MoveRows(QListWidget* from, QListWidget* to) {
    const QList<int> rows = SelectedRows(from);
    QList<QListWidgetItem*> moved;
    // Rows are taken from the highest down and each is prepended, so moved ends in the original
    // top-to-bottom order. For selected rows 1 and 3, row 3 is taken first, then row 1, giving
    // [item 1, item 3], which reach the target in that order.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        moved.prepend(from->takeItem(*row));
    for (QListWidgetItem* item : moved)
        AddRow(to, item);
}

void CImportOrderDlg::DeleteRows(QListWidget* list) {
    const QList<int> rows = SelectedRows(list);
    // Deleting from the highest row down keeps the lower row numbers valid while the loop runs.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        delete list->takeItem(*row);
}

void CImportOrderDlg::Shift(QListWidget* list, int step) {
    const QList<int> rows = SelectedRows(list);
    // Shifting works on exactly one row. Several selected rows bring a message, none does nothing,
    // and a step past either end (row 0 up, last row down) is ignored.
    if (rows.size() > 1) {
        UserQuestion::Tell(this, QMessageBox::Information,
                           Res::LoadResString(Res::IDS_MOVE_ONE_ITEM));
        return;
    }
    if (rows.isEmpty())
        return;
    const int row = rows.first();
    const int other = row + step;
    if (other < 0 || other >= list->count())
        return;
    // Exchanging texts keeps the user's order even in the sorted list.
    QListWidgetItem* a = list->item(row);
    QListWidgetItem* b = list->item(other);
    const QString text = a->text();
    const QVariant path = a->data(kPathRole);
    a->setText(b->text());
    a->setData(kPathRole, b->data(kPathRole));
    b->setText(text);
    b->setData(kPathRole, path);
    // The selection follows the moved entry, so pressing the same button again keeps moving it.
    list->setCurrentRow(other, QItemSelectionModel::ClearAndSelect);
}

void CImportOrderDlg::AddRow(QListWidget* list, QListWidgetItem* item) {
    if (list != m_left) {
        list->addItem(item);
        return;
    }
    // The left list keeps ascending order as rows arrive, after equal texts;
    // the place is found by halving, as the list may be long.
    int low = 0;
    int high = list->count();
    // Finds the first row whose text is greater than the item's. For texts a, b, b, c and a new b:
    // middle 2 (b) moves low to 3, then middle 3 (c) sets high to 3, so the item is inserted at
    // row 3, after both b rows.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (list->item(middle)->text() <= item->text())
            low = middle + 1;
        else
            high = middle;
    }
    list->insertItem(low, item);
}

void CImportOrderDlg::accept() {
    // With no rows on the right, every left row is imported in the left list's current order.
    QListWidget* source = m_right->count() > 0 ? m_right : m_left;
    m_paths.clear();
    // The exact paths stored under kPathRole are returned, not the readable display texts.
    for (int row = 0; row < source->count(); ++row)
        m_paths << source->item(row)->data(kPathRole).toString();
    QDialog::accept();
}
