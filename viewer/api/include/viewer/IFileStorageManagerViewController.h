#pragma once

#include "viewer/IConfigurableViewerController.h"

namespace viewer {

// The remote file table, a view controller the file storage window shows as its content.
class IFileStorageManagerViewController : public IConfigurableViewerController {};

} // namespace viewer
