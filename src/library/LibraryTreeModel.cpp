/*
 * Keeps the library's tree of groups (the root and categories) and leaf nodes (topics and artist,
 * album and genre indexes), stored as one text in the database. SetTreeText parses that text: a
 * line "(" + name opens a group, ")" closes it, and a leaf takes three lines for its name, class
 * id and kind. TreeText writes the tree back in the same form, starting from the first top-level
 * node. Renames, new nodes, removals and drops each call SaveTree, which writes the whole text.
 * m_nNextClassId stays above every class id loaded, so new leaves get fresh ids. FilesOf turns a
 * node into the query whose rows the list shows.
 */
#include "LibraryTreeModel.h"

#include "CLibraryDb.h"
#include "CodePage.h"
#include "LibrarySql.h"
#include "StringTable.h"

#include <QStringList>

#include <functional>

// Children are owned through unique_ptr, and parent points back up. m_top is an invisible top node
// whose first child is the visible root.
struct LibraryTreeModel::Node {
    QString text;
    NodeKind kind = NodeKind::Root;
    int classId = 0;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // A linear search of the parent's children. It must not be called on m_top, whose parent is
    // null; IndexOf checks for that first.
    int Row() const {
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return -1;
    }
    // except lets a rename ignore the node being renamed.
    bool HasChildNamed(const QString& name, const Node* except = nullptr) const {
        return std::any_of(children.begin(), children.end(), [&](const auto& child) {
            return child.get() != except && child->text == name;
        });
    }
    // True for the node itself too, so a node cannot be dropped onto itself.
    bool IsWithin(const Node* ancestor) const {
        for (const Node* node = this; node; node = node->parent)
            if (node == ancestor)
                return true;
        return false;
    }
};

namespace {
constexpr char kLineEnd[] = "\r\n";

// Reads only the leading digits: "12abc" gives 12, while "" or "-3" gives 0.
int LeadingInt(const QString& line) {
    qsizetype end = 0;
    while (end < line.size() && line[end].isDigit())
        ++end;
    return line.left(end).toInt();
}

// The listed numbers are cast as they stand; any other value, negative ones included, becomes
// ArtistIndex.
NodeKind KindFromNumber(int number) {
    switch (number) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 6:
    case 7:
        return NodeKind(number);
    default:
        // An unknown kind holds no files and no children.
        return NodeKind::ArtistIndex;
    }
}

// Supplies the default name for a new leaf; any other kind gets the new-category text.
int DefaultTextId(NodeKind kind) {
    switch (kind) {
    case NodeKind::Topic:
        return Res::IDS_NEW_TOPIC;
    case NodeKind::ArtistIndex:
        return Res::IDS_RENAME_ARTIST_INDEX;
    case NodeKind::AlbumIndex:
        return Res::IDS_RENAME_ALBUM_INDEX;
    case NodeKind::GenreIndex:
        return Res::IDS_RENAME_GENRE_INDEX;
    default:
        return Res::IDS_NEW_CATEGORY;
    }
}

} // namespace

LibraryTreeModel::LibraryTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_top(std::make_unique<Node>()) {}

LibraryTreeModel::~LibraryTreeModel() = default;

// An invalid index stands for m_top, so calls at the top level act on the hidden top node.
LibraryTreeModel::Node* LibraryTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_top.get();
}

// Both null and m_top give an invalid index, matching NodeOf.
QModelIndex LibraryTreeModel::IndexOf(const Node* node) const {
    if (!node || node == m_top.get())
        return {};
    return createIndex(node->Row(), 0, const_cast<Node*>(node));
}

QModelIndex LibraryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex LibraryTreeModel::parent(const QModelIndex& child) const {
    return child.isValid() ? IndexOf(NodeOf(child)->parent) : QModelIndex();
}

int LibraryTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return int(NodeOf(parent)->children.size());
}

int LibraryTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant LibraryTreeModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Node* node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->text;
    case KindRole:
        return int(node->kind);
    case ClassIdRole:
        return node->classId;
    default:
        return {};
    }
}

Qt::ItemFlags LibraryTreeModel::flags(const QModelIndex& index) const {
    // The empty area below the nodes accepts drops. Every node, the root included, is draggable;
    // CanDrop is what refuses the root.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

// A leading '(' or ')' would be read back as a group marker, and a line break would split the
// entry into extra lines.
bool LibraryTreeModel::IsStorableText(const QString& text) {
    return !text.startsWith('(') && !text.startsWith(')') && !text.contains('\n') &&
           !text.contains('\r');
}

bool LibraryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    Node* node = NodeOf(index);
    const QString text = value.toString();
    // A name already used by a sibling is refused. Unchanged text succeeds without saving.
    if (!IsStorableText(text) || node->parent->HasChildNamed(text, node))
        return false;
    if (text == node->text)
        return true;
    node->text = text;
    emit dataChanged(index, index);
    SaveTree();
    return true;
}

void LibraryTreeModel::Clear() {
    beginResetModel();
    m_top->children.clear();
    m_nNextClassId = kFirstClassId;
    endResetModel();
}

void LibraryTreeModel::LoadTree(const QString& dbPath) {
    m_dbPath = dbPath;
    Clear();
    QByteArray text;
    // NotAvailable leaves the tree empty. NoRow creates a lone root with default text, which is
    // first written only by the next change that saves.
    switch (CLibraryDb::LoadTreeText(dbPath, text)) {
    case CLibraryDb::TreeOutcome::NotAvailable:
        return;
    case CLibraryDb::TreeOutcome::NoRow: {
        auto root = std::make_unique<Node>();
        root->text = Res::LoadResString(Res::IDS_LOCAL_FILE_DIRECTORY);
        Append(m_top.get(), std::move(root));
        return;
    }
    case CLibraryDb::TreeOutcome::Text:
        SetTreeText(text);
        return;
    }
}

// Removing '\r' accepts both CRLF and LF endings. The empty piece after the final line end is
// dropped.
void LibraryTreeModel::SetTreeText(const QByteArray& text) {
    beginResetModel();
    m_top->children.clear();
    m_nNextClassId = kFirstClassId;
    QStringList lines = CodePage::toUnicode(text).remove('\r').split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Node* current = m_top.get();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        auto node = std::make_unique<Node>();
        // A ')' returns to the enclosing group; an extra ')' at the top level is ignored.
        if (line.startsWith(')')) {
            if (current != m_top.get())
                current = current->parent;
            continue;
        }
        if (line.startsWith('(')) {
            node->text = line.mid(1);
            // Only the first group, added while m_top still has no children, becomes Root; every
            // later group is a Category.
            node->kind = m_top->children.empty() ? NodeKind::Root : NodeKind::Category;
        } else {
            node->text = line;
            // A leaf consumes the next two lines, and missing lines give 0. Example: "Rock", "12",
            // "1" gives class id 12 and NodeKind(1), and m_nNextClassId at least 13.
            node->classId = i + 1 < lines.size() ? LeadingInt(lines[++i]) : 0;
            node->kind = KindFromNumber(i + 1 < lines.size() ? LeadingInt(lines[++i]) : 0);
            if (node->classId >= m_nNextClassId)
                m_nNextClassId = node->classId + 1;
        }
        const bool group = line.startsWith('(');
        node->parent = current;
        Node* added = node.get();
        current->children.push_back(std::move(node));
        // After a group is added, the lines that follow become its children until a ")" line.
        if (group)
            current = added;
    }
    endResetModel();
}

QByteArray LibraryTreeModel::TreeText() const {
    QString text;
    const std::function<void(const Node*)> write = [&](const Node* node) {
        // Groups are written as "(" + name, then their children, then ")"; leaves are written as
        // name, class id and kind, each line ending in "\r\n".
        if (HoldsChildren(node->kind)) {
            text += '(' + node->text + kLineEnd;
            for (const auto& child : node->children)
                write(child.get());
            text += QStringLiteral(")") + kLineEnd;
            return;
        }
        text += node->text + kLineEnd;
        text += QString::number(node->classId) + kLineEnd;
        text += QString::number(int(node->kind)) + kLineEnd;
    };
    // Only the first top-level node and its subtree are written.
    if (!m_top->children.empty())
        write(m_top->children.front().get());
    return CodePage::fromUnicode(text);
}

bool LibraryTreeModel::SaveTree() const {
    return CLibraryDb::SaveTreeText(m_dbPath, TreeText());
}

QModelIndex LibraryTreeModel::RootIndex() const {
    return index(0, 0);
}

NodeKind LibraryTreeModel::KindOf(const QModelIndex& index) {
    return NodeKind(index.data(KindRole).toInt());
}

int LibraryTreeModel::ClassIdOf(const QModelIndex& index) {
    return index.data(ClassIdRole).toInt();
}

QModelIndex LibraryTreeModel::Append(Node* parent, std::unique_ptr<Node> node) {
    const int row = int(parent->children.size());
    // The new node becomes the parent's last child, and its index is returned.
    beginInsertRows(IndexOf(parent), row, row);
    node->parent = parent;
    parent->children.push_back(std::move(node));
    endInsertRows();
    return index(row, 0, IndexOf(parent));
}

QModelIndex LibraryTreeModel::NewCategory(const QModelIndex& parentIndex) {
    Node* parent = NodeOf(parentIndex);
    // Categories go only under nodes that hold children. The first free number is used: if "base1"
    // and "base2" exist, the new one is "base3".
    if (!parentIndex.isValid() || !HoldsChildren(parent->kind))
        return {};
    const QString base = Res::LoadResString(Res::IDS_NEW_CATEGORY);
    int number = 1;
    while (parent->HasChildNamed(base + QString::number(number)))
        ++number;
    auto node = std::make_unique<Node>();
    node->text = base + QString::number(number);
    node->kind = NodeKind::Category;
    const QModelIndex added = Append(parent, std::move(node));
    SaveTree();
    return added;
}

QModelIndex LibraryTreeModel::NewNode(const QModelIndex& parentIndex, NodeKind kind) {
    Node* parent = NodeOf(parentIndex);
    if (!parentIndex.isValid() || !HoldsChildren(parent->kind) || HoldsChildren(kind))
        return {};
    auto node = std::make_unique<Node>();
    node->text = Res::LoadResString(DefaultTextId(kind));
    node->kind = kind;
    // The counter is raised first and the raised value used, so the id is above every loaded one.
    node->classId = ++m_nNextClassId;
    const QModelIndex added = Append(parent, std::move(node));
    SaveTree();
    return added;
}

// Recurses first, so topics anywhere under the node lose their database rows. Only topics own
// rows. Rows are removed from the last one onward until none remain or a removal fails.
void LibraryTreeModel::DeleteTopicFiles(const Node* node) const {
    for (const auto& child : node->children)
        DeleteTopicFiles(child.get());
    if (node->kind != NodeKind::Topic)
        return;
    CLibraryDb db;
    if (!db.OpenQuery(m_dbPath, LibrarySql::kTopic, {node->classId}))
        return;
    while (db.LastRow())
        if (!db.RemoveRow())
            return;
}

void LibraryTreeModel::RemoveNode(const QModelIndex& index) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return;
    Node* node = NodeOf(index);
    // Database rows go before the node; erase then destroys the node's whole subtree.
    DeleteTopicFiles(node);
    const int row = index.row();
    beginRemoveRows(index.parent(), row, row);
    node->parent->children.erase(node->parent->children.begin() + row);
    endRemoveRows();
    SaveTree();
}

bool LibraryTreeModel::CanDrop(const QModelIndex& dragged, const QModelIndex& target) const {
    if (!dragged.isValid() || !target.isValid() || dragged == RootIndex())
        return false;
    // Refuses a target inside the dragged subtree, which would make the tree a cycle.
    return !NodeOf(target)->IsWithin(NodeOf(dragged));
}

QModelIndex LibraryTreeModel::Drop(const QModelIndex& dragged, const QModelIndex& target) {
    if (!CanDrop(dragged, target))
        return {};
    Node* node = NodeOf(dragged);
    Node* targetNode = NodeOf(target);
    // A group target receives the node as its last child; a leaf target gets it placed just after
    // itself among its siblings.
    Node* newParent = HoldsChildren(targetNode->kind) ? targetNode : targetNode->parent;
    int newRow =
        HoldsChildren(targetNode->kind) ? int(newParent->children.size()) : targetNode->Row() + 1;
    Node* oldParent = node->parent;
    const int oldRow = node->Row();
    // Qt refuses a move of a row onto its own place or just after it, so this case only saves.
    if (oldParent == newParent && (newRow == oldRow || newRow == oldRow + 1)) {
        SaveTree();
        return dragged;
    }
    beginMoveRows(IndexOf(oldParent), oldRow, oldRow, IndexOf(newParent), newRow);
    std::unique_ptr<Node> taken = std::move(oldParent->children[size_t(oldRow)]);
    oldParent->children.erase(oldParent->children.begin() + oldRow);
    // beginMoveRows counts the destination before removal; once an earlier row is erased, the slot
    // moves down one. Example: oldRow 1 to newRow 4 inserts at 3.
    if (oldParent == newParent && newRow > oldRow)
        --newRow;
    taken->parent = newParent;
    newParent->children.insert(newParent->children.begin() + newRow, std::move(taken));
    endMoveRows();
    SaveTree();
    return index(newRow, 0, IndexOf(newParent));
}

LibraryTreeModel::FilesQuery LibraryTreeModel::FilesOf(const QModelIndex& index) {
    const QString text = index.data().toString();
    // A topic lists its rows by class id in nIndex order, and an index lists rows whose field
    // contains the node text as a LIKE pattern. Groups give an empty query.
    switch (KindOf(index)) {
    case NodeKind::Topic:
        return {LibrarySql::kTopicInOrder, {ClassIdOf(index)}};
    case NodeKind::ArtistIndex:
        return {LibrarySql::kArtistIndex, {text}};
    case NodeKind::AlbumIndex:
        return {LibrarySql::kAlbumIndex, {text}};
    case NodeKind::GenreIndex:
        return {LibrarySql::kGenreIndex, {text}};
    default:
        return {};
    }
}
