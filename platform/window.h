// Application, window and control objects with message-response dispatch.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wintypes.h"

class TApplication;
class TWindowsObject;
class TDialog;
class EditControl;
typedef TWindowsObject TModule;

// ---------------------------------------------------------------------------------------------
// Application
class TApplication {
public:
    TApplication(const char* name, HINSTANCE instance, HINSTANCE prevInstance, const char* cmdLine,
                 int cmdShow);
    virtual ~TApplication();

    virtual void InitApplication() {}
    virtual void InitInstance();  // InitMainWindow, create the main window, show it
    virtual void InitMainWindow() {}
    virtual void Run();  // InitInstance, then the message loop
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

    virtual BOOL Create();          // makes the window and its children; FALSE on failure
    virtual void SetupWindow();     // called once the window exists; creates the children
    virtual BOOL CanClose();        // asks the children
    virtual void CloseWindow();     // CanClose, then ShutDownWindow
    virtual void ShutDownWindow();  // destroys the window and deletes the object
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
    bool HasChildResponse(int id) const { return childIds_.count(id) != 0; }
    bool HasCommandResponse(int id) const { return commands_.count(id) != 0; }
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
    const char* GetClassName() override { return "Window"; }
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
    // Copies between the control and its part of a transfer buffer; returns that part's size.
    virtual int Transfer(void* buffer, int direction);
    bool TransferEnabled = false;
    bool FromResource = false;  // bound to a dialog template item
};

class EditView;

// The multi-line edit control (and a single-line one in dialogs).
class TEdit : public TControl {
public:
    TEdit(TWindowsObject* parent, int id, const char* text, int x, int y, int w, int h, unsigned textLen,
          BOOL multiline, TModule* module = nullptr);
    // A single-line field of a dialog, bound to its template item.
    TEdit(TWindowsObject* parent, int resourceId, unsigned textLen, TModule* module = nullptr);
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
    void OfferSelection();  // the selection becomes the PRIMARY selection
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
    bool IsDialogField() const { return field_; }
    int Transfer(void* buffer, int direction) override;
    unsigned TextLimit() const { return textLen_; }

private:
    EditControl* model_;
    struct ViewRef;
    ViewRef* view_;
    struct Owner;
    Owner* owner_;
    std::string initial_;
    unsigned textLen_;
    BOOL multiline_;
    bool field_ = false;
};

// ---------------------------------------------------------------------------------------------
// Dialogs

// Dialog templates, in dialog units: a quarter of the system font's average character width
// across, an eighth of its height down.
enum DialogItemKind {
    DI_STATIC,
    DI_EDIT,
    DI_CHECKBOX,
    DI_BUTTON,
    DI_DEFBUTTON,
    DI_GROUPBOX,
    DI_FRAME,
    DI_END
};
struct DialogItemTemplate {
    DialogItemKind kind;
    int id;            // -1 for items nobody addresses
    const char* text;  // "&" marks the mnemonic
    int x, y, w, h;
    int limit;        // edit fields: most characters, 0 = no limit
    DWORD style = 0;  // edit fields: ES_READONLY; statics: SS_CENTER
    // What assistive technologies call a control that has no text of its own at the time (a
    // blank button) and no label before it (a field); a control with a text or a label is
    // called by that.
    const char* name = nullptr;
};
enum : DWORD { SS_CENTER = 0x0001 };
struct DialogTemplate {
    const char* caption;
    int x, y, w, h;
    const DialogItemTemplate* items;  // ends with DI_END
    DWORD style = 0;  // WS_MINIMIZEBOX adds a minimize button; WS_THICKFRAME lets it be resized;
                      // WS_SYSMENU gives it a system menu
};
void RegisterDialogResource(const char* name, const DialogTemplate* dialog);
const DialogTemplate* FindDialogResource(const char* name);

enum : int { TF_GETDATA = 0, TF_SETDATA = 1, TF_SIZEDATA = 2 };
enum : UINT { BN_CLICKED = 0, BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1 };
enum : int { BF_UNCHECKED = 0, BF_CHECKED = 1 };
// The dialog's default push button: DM_SETDEFID takes its id in WParam; DM_GETDEFID answers it.
enum : UINT { DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1 };

class TDialog : public TWindowsObject {
public:
    TDialog(TWindowsObject* parent, const char* name, TModule* module = nullptr);
    ~TDialog() override;
    BOOL Create() override;       // modeless
    virtual int Execute();        // modal, through the interaction point
    void SetupWindow() override;  // creates the controls, then copies the transfer buffer in
    void WMCommand(TMessage& msg) override;
    void DefWndProc(TMessage& msg) override;
    virtual void Ok(TMessage& msg);      // CanClose, copy the controls out, end with IDOK
    virtual void Cancel(TMessage& msg);  // end with IDCANCEL
    virtual void EndDlg(int result);     // ends a modal run, or closes a modeless dialog
    virtual void TransferData(int direction);
    const char* GetClassName() override { return "TDialog"; }
    virtual void GetWindowClass(WNDCLASS& wc);  // the window's class name and icon
    const char* TemplateName() const { return name_.c_str(); }

    // Makes the dialog's window (modal: not yet run). FALSE when the template is missing.
    BOOL MakeDialogWindow(bool modal);
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    BOOL IsModal;
    void* TransferBuffer;

private:
    std::string name_;
    bool ended_ = false;
    int result_ = IDCANCEL;
};

// Controls of a dialog, bound to the template item with their id.
class TStatic : public TControl {
public:
    TStatic(TWindowsObject* parent, int resourceId, unsigned textLen, TModule* module = nullptr);
    // A text of a window, made in the parent's client area; "&" shows the next letter underlined.
    TStatic(TWindowsObject* parent, int id, const char* title, int x, int y, int w, int h, unsigned textLen,
            TModule* module = nullptr);
    BOOL Create() override;
    void DefWndProc(TMessage& msg) override;
    const char* GetClassName() override { return "STATIC"; }
    void SetText(const char* text);
    int GetText(char* buffer, int size);
    int Transfer(void* buffer, int direction) override;
    unsigned TextLen;
};

class TButton : public TControl {
public:
    TButton(TWindowsObject* parent, int resourceId, TModule* module = nullptr);
    BOOL Create() override;
    void DefWndProc(TMessage& msg) override;
    const char* GetClassName() override { return "BUTTON"; }
};

class TCheckBox : public TButton {
public:
    TCheckBox(TWindowsObject* parent, int resourceId, TModule* module = nullptr);
    const char* GetClassName() override { return "CHECKBOX"; }
    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    void SetCheck(int state);
    int GetCheck();
    int Transfer(void* buffer, int direction) override;
};

// Transfer: which controls take part, in the order they were made.
void EnableTransfer(TWindowsObject* control);
void DisableTransfer(TWindowsObject* control);

BOOL SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL CheckDlgButton(HWND dialog, int id, int state);
int IsDlgButtonChecked(HWND dialog, int id);
// Presses a dialog's button as the user would (tests and the platform).
void ClickDlgButton(HWND dialog, int id);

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
// The screens' rectangles in desktop coordinates, the primary screen first; empty without a screen.
std::vector<RECT> GetScreenRects();
HWND GetDlgItem(HWND dialog, int id);
LONG SendDlgItemMessage(HWND dialog, int id, UINT message, UINT wParam, LONG lParam);

// Files dropped on a window.
void DragAcceptFiles(HWND window, BOOL accept);
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);
HDROP MakeDrop(const std::vector<std::string>& files);  // for tests and the platform

// Modeless message pump: handles pending events; used by long operations.
void PumpMessages();
// One attempt of a pump: handles what is pending, without waiting; FALSE when nothing was.
BOOL PumpPendingMessages();
