// The file-open and file-save dialogs. Execute shows the dialog through the
// dialog host in use and answers whether the user chose a file; FileName is
// then its full path. The Filter offers description|pattern pairs.
//
// As the system's dialog does, a confirmed dialog leaves the process in the
// folder the user browsed to (the chosen file's folder): callers that need
// their own folder go back to it. A save dialog adds the default extension
// (DefaultExt "txt", ".txt" or "*.txt") to a typed name that has none.
#pragma once

#include <string>

#include "platform/TComponent.h"
#include "platform/vcl/TDialogHost.h"

namespace platform {

class TFileDialog : public TComponent {
public:
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& extension) { defaultExt_ = extension; }
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& folder) { initialDir_ = folder; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }

    bool Execute();

    // The extension a default-extension setting names, without its dot;
    // empty when it names none ("*.*", "*", "").
    static std::string ExtensionOf(const std::string& defaultExt);

protected:
    TFileDialog(TComponent* owner, TFileDialogKind kind) : TComponent(owner), kind_(kind) {}

private:
    TFileDialogKind kind_;
    std::string filter_;
    std::string defaultExt_;
    std::string initialDir_;
    std::string title_;
    std::string fileName_;
};

class TOpenDialog : public TFileDialog {
public:
    explicit TOpenDialog(TComponent* owner) : TFileDialog(owner, fdOpen) {}
    std::string ClassName() const override { return "TOpenDialog"; }
};

class TSaveDialog : public TFileDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TFileDialog(owner, fdSave) {}
    std::string ClassName() const override { return "TSaveDialog"; }
};

}  // namespace platform
