#include "ui/frmFileTransform.h"

TfrmFileTransform* frmFileTransform = nullptr;

TfrmFileTransform::TfrmFileTransform() : TTabForm("frmFileTransform", "TfrmFileTransform") {}

TfrmFileTransform::~TfrmFileTransform() = default;

void TfrmFileTransform::RefreshGrid() {}
