#include "maint/handles.h"

DbTable main_table{};
DbMemo main_memo{};
DbTable copy_table{};
DbMemo copy_memo{};
