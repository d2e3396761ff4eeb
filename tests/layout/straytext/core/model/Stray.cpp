// "已启用" in a comment is fine.
const char* kNote = "plain";
const char16_t* kStray = u"仍为“已启用”";
