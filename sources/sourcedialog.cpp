#include "sources/sourcedialog.h"

SourceDialog::SourceDialog(QWidget* parent, const SourceConfig*)
    : QDialog(parent)
{
}
SourceConfig SourceDialog::config() const { return SourceConfig(); }
bool SourceDialog::deleteRequested() const { return deleteRequestedFlag; }
void SourceDialog::onTypeChanged(int) {}
void SourceDialog::browseForFile() {}
void SourceDialog::testConnection() {}
void SourceDialog::togglePasswordVisibility(bool) {}
void SourceDialog::onDeleteClicked() {}
