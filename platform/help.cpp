/*
 * Shows help topics in a single window with a keyword index, a page browser and a Back history.
 * WinHelp finds the file, creates the window if there is none, has it load the file, and then
 * picks a topic or the filtered index by command. Inside the window the index, links and buttons
 * lead to showTopic, which renders the page and keeps the history. Topics are passed around as
 * positions in the loaded file's list, so loading another file must reset everything that holds
 * them.
 */
#include "platform/help.h"

#include <algorithm>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/help_file.h"
#include "platform/interaction.h"

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string s(const QString& q) { return q.toUtf8().toStdString(); }

class HelpWindow : public QWidget {
public:
    HelpWindow() {
        setObjectName("oxeHelpWindow");
        setAttribute(Qt::WA_DeleteOnClose);
        // An open help window does not keep the application running once its other windows are
        // closed.
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle("OXE Editor Help");
        resize(820, 600);

        back_ = new QPushButton("&Back");
        back_->setObjectName("helpBack");
        contentsButton_ = new QPushButton("&Contents");
        contentsButton_->setObjectName("helpContents");
        indexButton_ = new QPushButton("&Index");
        indexButton_->setObjectName("helpIndexButton");
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(back_);
        buttons->addWidget(contentsButton_);
        buttons->addWidget(indexButton_);
        buttons->addStretch(1);

        filter_ = new QLineEdit;
        filter_->setObjectName("helpFilter");
        filter_->setPlaceholderText("Type a keyword");
        // Lets eventFilter see the arrow keys before the line edit does.
        filter_->installEventFilter(this);
        list_ = new QListWidget;
        list_->setObjectName("helpIndex");
        auto* indexPane = new QWidget;
        auto* indexLayout = new QVBoxLayout(indexPane);
        indexLayout->setContentsMargins(0, 0, 0, 0);
        auto* indexLabel = new QLabel("&Keywords:");
        indexLabel->setTextFormat(Qt::PlainText);
        indexLabel->setBuddy(filter_);
        indexLayout->addWidget(indexLabel);
        indexLayout->addWidget(filter_);
        indexLayout->addWidget(list_);

        browser_ = new QTextBrowser;
        browser_->setObjectName("helpBrowser");
        // The browser must not load links itself; a click only raises anchorClicked, which
        // followLink handles.
        browser_->setOpenLinks(false);
        browser_->setOpenExternalLinks(false);

        auto* splitter = new QSplitter;
        splitter->addWidget(indexPane);
        splitter->addWidget(browser_);
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({230, 590});

        status_ = new QLabel;
        status_->setObjectName("helpStatus");
        // The status can quote the caller's keyword, which should appear as typed and not be read
        // as markup.
        status_->setTextFormat(Qt::PlainText);
        status_->hide();

        auto* layout = new QVBoxLayout(this);
        layout->addLayout(buttons);
        layout->addWidget(splitter, 1);
        layout->addWidget(status_);

        QObject::connect(back_, &QPushButton::clicked, this, [this] { goBack(); });
        QObject::connect(contentsButton_, &QPushButton::clicked, this, [this] { showContents(); });
        QObject::connect(indexButton_, &QPushButton::clicked, this, [this] { focusIndex(); });
        QObject::connect(filter_, &QLineEdit::textChanged, this, [this] { refillIndex(); });
        QObject::connect(filter_, &QLineEdit::returnPressed, this,
                         [this] { openItem(list_->currentItem()); });
        QObject::connect(list_, &QListWidget::itemActivated, this,
                         [this](QListWidgetItem* item) { openItem(item); });
        // Where the desktop style activates items on a single click, both signals fire for one
        // click. The second showTopic finds the topic already current and adds no history.
        QObject::connect(list_, &QListWidget::itemClicked, this,
                         [this](QListWidgetItem* item) { openItem(item); });
        QObject::connect(browser_, &QTextBrowser::anchorClicked, this,
                         [this](const QUrl& url) { followLink(url); });
        auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
        QObject::connect(backKey, &QShortcut::activated, this, [this] { goBack(); });
        auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        QObject::connect(closeKey, &QShortcut::activated, this, [this] { close(); });
        updateButtons();
    }

    // Reads the file unless it is the one already shown and unchanged.
    bool load(const std::string& path, std::string& error) {
        QFileInfo fi(q(path));
        QDateTime stamp = fi.lastModified();
        qint64 size = fi.size();
        if (loaded_ && path == path_ && stamp == stamp_ && size == size_) return true;
        // Reading into a separate object keeps the present file and page intact if the load fails.
        HelpFile fresh;
        if (!LoadHelpFile(path, fresh, error)) return false;
        file_ = std::move(fresh);
        path_ = path;
        stamp_ = stamp;
        size_ = size;
        loaded_ = true;
        // The current topic and the history are positions in the old file's list and would point
        // at wrong topics in the new one.
        current_ = -1;
        history_.clear();
        browser_->clear();
        refillIndex();
        updateButtons();
        return true;
    }

    bool loaded() const { return loaded_; }
    const HelpFile& file() const { return file_; }

    // Positions out of range are ignored, so callers may pass on a failed lookup. With remember
    // false the page being left is not added to the history; showing the current topic again adds
    // nothing either way.
    void showTopic(int t, bool remember = true) {
        if (t < 0 || t >= static_cast<int>(file_.topics.size())) return;
        if (remember && current_ >= 0 && current_ != t) history_.push_back(current_);
        current_ = t;
        const HelpTopic& topic = file_.topics[t];
        browser_->setHtml(q(RenderHelpTopic(file_, topic)));
        QString title = q(topic.title);
        setWindowTitle(title.startsWith("OXE Editor Help") ? title : "OXE Editor Help - " + title);
        setStatus(std::string());
        updateButtons();
    }

    void showContents() { showTopic(file_.contents()); }

    // The index, with the filter set to partial.
    void showIndex(const std::string& partial) {
        filter_->setText(q(partial));
        // setText raises textChanged only when the text differs, so an unchanged filter needs this
        // explicit refill.
        refillIndex();
        // A window that has shown nothing yet gets the contents page beside the index, without a
        // history entry.
        if (current_ < 0) showTopic(file_.contents(), false);
        focusIndex();
    }

    void setStatus(const std::string& text) {
        status_->setText(q(text));
        status_->setVisible(!text.empty());
    }

    // Before a topic is shown, topic and title keep their default values.
    HelpWindowState state() const {
        HelpWindowState st;
        st.open = isVisible();
        st.file = path_;
        if (current_ >= 0) {
            st.topic = file_.topics[current_].id;
            st.title = file_.topics[current_].title;
        }
        st.filter = s(filter_->text());
        st.indexEntries = list_->count();
        st.historyDepth = static_cast<int>(history_.size());
        st.status = s(status_->text());
        return st;
    }

protected:
    // Moves the highlight in the list while the focus stays in the filter, so the user can type,
    // pick with the arrows and press Return.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == filter_ && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            int step = 0;
            if (key->key() == Qt::Key_Down) step = 1;
            if (key->key() == Qt::Key_Up) step = -1;
            if (step != 0 && list_->count() > 0) {
                int row = list_->currentRow() + step;
                // Keeps the row inside the list: with 5 entries, Down from row 4 gives 5, which
                // becomes 4; Up from no row (-1) gives -2, which becomes 0.
                row = std::max(0, std::min(row, list_->count() - 1));
                list_->setCurrentRow(row);
                // Swallows the key. With an empty list it goes on to the line edit as usual.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void focusIndex() {
        filter_->setFocus();
        filter_->selectAll();
    }

    void refillIndex() {
        list_->clear();
        std::vector<HelpIndexEntry> entries = file_.index(s(filter_->text()));
        for (const HelpIndexEntry& e : entries) {
            QString text = q(e.keyword);
            // A keyword carried by several topics gets the topic's title added, since the keyword
            // alone would not tell the entries apart.
            if (file_.topicsForKeyword(e.keyword).size() > 1) {
                text += QString::fromUtf8(" \u2014 ") + q(file_.topics[e.topic].title);
            }
            auto* item = new QListWidgetItem(text, list_);
            // openItem reads the topic's position back from here, so the shown text can change
            // freely.
            item->setData(Qt::UserRole, e.topic);
        }
        // The first match is highlighted at once, so Return in the filter opens it.
        if (list_->count() > 0) list_->setCurrentRow(0);
    }

    void openItem(QListWidgetItem* item) {
        if (!item) return;
        showTopic(item->data(Qt::UserRole).toInt());
    }

    void followLink(const QUrl& url) {
        // Only links such as topic:name lead anywhere, name being the id to look up; other schemes
        // are ignored.
        if (url.scheme() != "topic") return;
        int t = file_.find(s(url.path()));
        if (t >= 0) showTopic(t);
    }

    void goBack() {
        if (history_.empty()) return;
        int t = history_.back();
        history_.pop_back();
        // Without remember = false, the page being left would go back on the history and Back
        // would swing between two pages. After A, B, C the history is A, B; Back shows B and
        // leaves A.
        showTopic(t, false);
    }

    void updateButtons() { back_->setEnabled(!history_.empty()); }

    QPushButton* back_;
    QPushButton* contentsButton_;
    QPushButton* indexButton_;
    QLineEdit* filter_;
    QListWidget* list_;
    QTextBrowser* browser_;
    QLabel* status_;

    HelpFile file_;
    bool loaded_ = false;
    std::string path_;
    QDateTime stamp_;
    qint64 size_ = -1;
    // Position in file_.topics, or -1 while no topic is shown.
    int current_ = -1;
    std::vector<int> history_;
};

// At most one help window exists. It deletes itself on closing, and the QPointer then turns null,
// so the next WinHelp makes a new one.
QPointer<HelpWindow> helpWindow;

void report(HWND owner, const std::string& text) {
    MessageBox(owner, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Returns TRUE when the help was shown or, for HELP_QUIT, closed. For both key commands a keyword
// with exactly one topic opens that topic, and none or several open the index filtered by it;
// HELP_KEY also says when there is none.
BOOL WinHelp(HWND owner, const char* helpFile, UINT command, uintptr_t data) {
    if (command == HELP_QUIT) {
        // Deleting null does nothing, so quitting without a help window also succeeds.
        delete helpWindow.data();
        return TRUE;
    }
    if (command != HELP_CONTENTS && command != HELP_PARTIALKEY && command != HELP_KEY) return FALSE;
    // Widgets, the message box included, need a QApplication; with none, or only a
    // QCoreApplication, the call fails quietly.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;

    std::string name = helpFile ? helpFile : "";
    std::string path = FindHelpFile(helpFile);
    if (path.empty()) {
        report(owner, "Unable to open help file: " + name);
        return FALSE;
    }
    bool created = false;
    if (!helpWindow) {
        helpWindow = new HelpWindow;
        created = true;
    }
    std::string error;
    if (!helpWindow->load(path, error)) {
        // Only a window made by this call is removed. One that was already open keeps its earlier
        // help.
        if (created) delete helpWindow.data();
        report(owner, "Unable to open help file: " + name + "\n" + error);
        return FALSE;
    }

    HelpWindow* w = helpWindow.data();
    const HelpFile& file = w->file();
    // For the key commands data holds the address of a zero-terminated keyword; 0 gives an empty
    // one.
    std::string key = data ? reinterpret_cast<const char*>(data) : "";
    if (command == HELP_CONTENTS) {
        w->showContents();
    } else if (command == HELP_PARTIALKEY) {
        std::vector<int> exact = file.topicsForKeyword(key);
        if (exact.size() == 1) {
            w->showTopic(exact[0]);
        } else {
            w->showIndex(key);
        }
    } else {
        std::vector<int> topics = file.topicsForKeyword(key);
        if (topics.size() == 1) {
            w->showTopic(topics[0]);
        } else {
            w->showIndex(key);
            // Must follow showIndex, which may show the contents page, and showTopic clears the
            // status.
            if (topics.empty()) w->setStatus("No topic carries the keyword \"" + key + "\".");
        }
    }
    w->show();
    w->raise();
    w->activateWindow();
    return TRUE;
}

HelpWindowState GetHelpWindowState() {
    if (!helpWindow) return HelpWindowState();
    return helpWindow->state();
}
