#pragma once
#include <QtGlobal>

#if defined(TOOLKIT_BUILD)
#define TOOLKIT_EXPORT Q_DECL_EXPORT
#else
#define TOOLKIT_EXPORT Q_DECL_IMPORT
#endif
