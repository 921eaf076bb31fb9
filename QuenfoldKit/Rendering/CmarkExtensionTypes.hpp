#pragma once
// The node types of cmark-gfm's table and strikethrough extensions (library-internal): exported by
// libcmark-gfm-extensions but not declared in its headers.

#include <cmark-gfm.h>

extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}
