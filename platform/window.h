// Application, window and control objects with message-response dispatch.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "wintypes.h"

class TApplication;
class TWindowsObject;
class TDialog;
class EditControl;
typedef TWindowsObject TModule;

// ---------------------------------------------------------------------------------------------
// Application
class TApplication {
public:
    TApplication(const char* name, HINSTANCE instance, HINSTANCE prevInstance, const char* cmdLine, int cmdShow);
    virtual ~TApplication();

    virtual void InitApplication() {}
    virtual void InitInstance();  // InitMainWindow, create the main window, show it
    virtual void InitMainWindow() {}
    virtual void Run();           // InitInstance, then the message loop
    virtual BOOL CanClose();

    TWindowsObject* MakeWindow(TWindowsObject* window);  // creates a modeless window; null on failure
    int ExecDialog(TDialog* dialog);                     // runs a modal dialog and deletes it

    const char* Name;
    HINSTANCE hInstance;
    HINSTANCE hPrevInstance;
    char* lpCmdLine;
    int nCmdShow;
    int Status;
    TWindowsObject* MainWindow;
    HACCEL HAccTable;

private:
    std::string name_;
    std::string cmdLine_;
};

TApplication* GetApplicationObject();

// ---------------------------------------------------------------------------------------------
// Windows
class TWindowsObject {
public:
    using Handler = std::function<void(TMessage&)>;

    TWindowsObject(TWindowsObject* parent, TModule* module = nullptr);
    virtual ~TWindowsObject();

    virtual BOOL Create();            // makes the window and its children; FALSE on failure
    virtual void SetupWindow();       // called once the window exists; creates the children
    virtual BOOL CanClose();          // asks the children
    virtual void CloseWindow();       // CanClose, then ShutDownWindow
    virtual void ShutDownWindow();    // destroys the window and deletes the object
    virtual void Destroy();
    virtual void DefWndProc(TMessage& msg);
    virtual void DefCommandProc(TMessage& msg);
    virtual void DefChildProc(TMessage& msg);
    virtual void WMCommand(TMessage& msg);  // menu commands and child notifications
    virtual const char* GetClassName() { return "TWindowsObject"; }

    // Delivers a message to this object's responses (the platform calls this).
    void Dispatch(TMessage& msg);

    int GetId() const { return id_; }
    TWindowsObject* ChildWithId(int id) const;
    const std::vector<TWindowsObject*>& Children() const { return children_; }
    TApplication* GetApplication() const;

    HWND HWindow;
    TWindowsObject* Parent;
    char* Title;
    int Status;

protected:
    void OnMessage(UINT message, Handler h) { messages_[message] = std::move(h); }
    void OnCommand(int id, Handler h) { commands_[id] = std::move(h); }
    void OnChild(int id, Handler h) { childIds_[id] = std::move(h); }
    void SetTitle(const char* title);
    int id_ = 0;

private:
    friend class TWindow;
    std::unordered_map<UINT, Handler> messages_;
    std::unordered_map<int, Handler> commands_;
    std::unordered_map<int, Handler> childIds_;
    std::vector<TWindowsObject*> children_;
    std::string title_;
};

// Binds a message, a menu command or a child id to a member of the class.
#define RESPOND_MESSAGE(msg, member) OnMessage((msg), [this](TMessage& m) { this->member(m); })
#define RESPOND_COMMAND(id, member) OnCommand((id), [this](TMessage& m) { this->member(m); })
#define RESPOND_CHILD(id, member) OnChild((id), [this](TMessage& m) { this->member(m); })

struct TWindowAttr {
    DWORD Style = WS_OVERLAPPEDWINDOW;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, W = 0, H = 0;
    const char* Menu = nullptr;
    int Id = 0;
};

class TWindow : public TWindowsObject {
public:
    TWindow(TWindowsObject* parent, const char* title, TModule* module = nullptr);
    ~TWindow() override;

    BOOL Create() override;
    void DefWndProc(TMessage& msg) override;
    const char* GetClassName() override { return "OWLWindow"; }
    virtual void GetWindowClass(WNDCLASS& wc);
    virtual void Paint(HDC dc, PAINTSTRUCT& ps);

    BOOL AssignMenu(const char* menuName);
    void SetCaption(const char* caption);

    TWindowAttr Attr;
};

// ---------------------------------------------------------------------------------------------
// Controls
class TControl : public TWindow {
public:
    TControl(TWindowsObject* parent, int id, const char* title, int x, int y, int w, int h,
             TModule* module = nullptr);
};

class EditView;

// The multi-line edit control (and a single-line one in dialogs).
class TEdit : public TControl {
public:
    TEdit(TWindowsObject* parent, int id, const char* text, int x, int y, int w, int h, unsigned textLen,
          BOOL multiline, TModule* module = nullptr);
    ~TEdit() override;

    BOOL Create() override;
    void DefWndProc(TMessage& msg) override;  // the control's own handling
    const char* GetClassName() override { return "EDIT"; }

    // The contract the editor relies on.
    void GetSelection(int& start, int& end);
    void SetSelection(int start, int end);
    int GetLineFromPos(int pos);
    int GetLineIndex(int line);
    int GetLineLength(int line);
    int GetNumLines();
    void GetSubText(char* buffer, int start, int end);
    int GetTextLen();
    int GetText(char* buffer, int size);
    void SetText(const char* text);
    void Insert(const char* text);
    int DeleteSubText(int start, int end);
    int DeleteLine(int line);
    void Cut();
    void Copy();
    void Paste();
    void Undo();
    BOOL CanUndo();
    void EmptyUndoBuffer();
    BOOL IsModified();
    void ClearModify();
    int Search(int start, const char* pattern, BOOL caseSensitive);
    void Scroll(int horizontal, int vertical);
    int GetFirstVisibleLine();
    void SetReadOnly(BOOL readOnly);
    void SetTabStops(int dialogUnits);
    void SetColors(COLORREF fg, COLORREF bg);

    EditControl& Model() { return *model_; }
    EditView* View();

private:
    EditControl* model_;
    struct ViewRef;
    ViewRef* view_;
    struct Owner;
    Owner* owner_;
    std::string initial_;
    unsigned textLen_;
    BOOL multiline_;
};

// ---------------------------------------------------------------------------------------------
// Dialogs
class TDialog : public TWindowsObject {
public:
    TDialog(TWindowsObject* parent, const char* name, TModule* module = nullptr);
    ~TDialog() override;
    BOOL Create() override;  // modeless
    virtual int Execute();   // modal, through the interaction point
    virtual void Ok(TMessage& msg);
    virtual void Cancel(TMessage& msg);
    const char* GetClassName() override { return "TDialog"; }
    const char* TemplateName() const { return name_.c_str(); }
    BOOL IsModal;
    void* TransferBuffer;

private:
    std::string name_;
};

enum : int { ID_PROMPT = 4091, ID_INPUT = 4090 };

class TInputDialog : public TDialog {
public:
    TInputDialog(TWindowsObject* parent, const char* title, const char* prompt, char* buffer, int bufferSize,
                 TModule* module = nullptr);
    void SetupWindow() override;
    const char* GetClassName() override { return "TInputDialog"; }

    std::string DialogTitle;
    std::string Prompt;
    char* Buffer;
    int BufferSize;
    // Set by SetupWindow overrides: caret after the pre-filled text instead of selecting it.
    bool CaretAtEnd = false;
};

// ---------------------------------------------------------------------------------------------
// Window functions
LONG SendMessage(HWND window, UINT message, UINT wParam, LONG lParam);
LONG SendMessageEx(HWND window, TMessage& msg);  // msg.Receiver is set; carries handle fields
BOOL PostMessage(HWND window, UINT message, UINT wParam, LONG lParam);
void PostQuitMessage(int exitCode);
BOOL IsWindow(HWND window);
TWindowsObject* GetObjectPtr(HWND window);
HWND GetParent(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL ShowWindow(HWND window, int command);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsWindowVisible(HWND window);
void GetClientRect(HWND window, RECT* rect);
void GetWindowRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int w, int h, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int w, int h, UINT flags);
BOOL LockWindowUpdate(HWND window);  // null unlocks
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void UpdateWindow(HWND window);
BOOL SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);
BOOL DestroyWindow(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL BringWindowToTop(HWND window);
int GetSystemMetrics(int index);
HWND GetDlgItem(HWND dialog, int id);
LONG SendDlgItemMessage(HWND dialog, int id, UINT message, UINT wParam, LONG lParam);

// Files dropped on a window.
void DragAcceptFiles(HWND window, BOOL accept);
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);
HDROP MakeDrop(const std::vector<std::string>& files);  // for tests and the platform

// Modeless message pump: handles pending events; used by long operations.
void PumpMessages();
