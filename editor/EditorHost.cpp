#include "editor/EditorHost.h"

namespace zorvik {

namespace {

class NullEditorHost final : public EditorHost {
public:
    QString CurrentFile() const override { return {}; }
    void SetCurrentFile(const QString&) override {}
    QString CurrentName() const override { return {}; }
    void SetCurrentName(const QString&) override {}
    bool FileUsable(const QString&) const override { return false; }
    void SetMainText(const QString&) override {}
    void SetOpenDialogFileName(const QString&) override {}
    QString FileFieldText() const override { return {}; }
    void SetFileFieldText(const QString&) override {}
    QString PathFieldText() const override { return {}; }
    void SetPathFieldText(const QString&) override {}
    void SetWriteCaption(const QString&) override {}
};

NullEditorHost& NullHost() {
    static NullEditorHost host;
    return host;
}

EditorHost*& InstalledHost() {
    static EditorHost* host = nullptr;
    return host;
}

}  // namespace

EditorHost& CurrentEditorHost() { return InstalledHost() ? *InstalledHost() : NullHost(); }

void SetEditorHost(EditorHost* host) { InstalledHost() = host; }

}  // namespace zorvik
