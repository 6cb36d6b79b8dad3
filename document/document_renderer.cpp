#include "document/document_renderer.h"

void DocumentRenderer::Render(const zarvox_Data_t&, Json::Value&) {}
