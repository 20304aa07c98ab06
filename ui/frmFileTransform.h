#pragma once
// The Pack tab: the list of single files and the pack writer.

#include "ui/TabForm.h"

class TfrmFileTransform : public ui::TTabForm {
    Q_OBJECT
public:
    TfrmFileTransform();
    ~TfrmFileTransform() override;
    // Rebuilds the grid, its headers taken from the translated labels.
    void RefreshGrid();
};

// Set while the main window holds the form.
extern TfrmFileTransform* frmFileTransform;
