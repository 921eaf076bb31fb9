#pragma once
// The default prompt for an AI assistant in each interface language (library-internal): the
// annotation export's built-in template is the Simplified Chinese one, and the interface-text
// table offers all three.

#include <string_view>

namespace QuenfoldKit::AIPrompts {

inline constexpr std::string_view simplifiedChinese =
    "下面的内容中包含使用 CriticMarkup 语法的审阅标注，标记含义如下：\n"
    "- {++ 新增内容 ++}        建议新增\n"
    "- {-- 删除内容 --}        建议删除\n"
    "- {~~ 旧内容 ~> 新内容 ~~} 建议替换为新内容\n"
    "- {>> 评论 <<}            我的评论/疑问\n"
    "- {== 高亮内容 ==}        我重点关注的部分\n"
    "\n"
    "---\n"
    "\n"
    "{{Ovelline:content}}";

inline constexpr std::string_view traditionalChinese =
    "下面的內容中包含使用 CriticMarkup 語法的審閱標註，標記含義如下：\n"
    "- {++ 新增內容 ++}        建議新增\n"
    "- {-- 刪除內容 --}        建議刪除\n"
    "- {~~ 舊內容 ~> 新內容 ~~} 建議替換為新內容\n"
    "- {>> 評論 <<}            我的評論/疑問\n"
    "- {== 高亮內容 ==}        我重點關注的部分\n"
    "\n"
    "---\n"
    "\n"
    "{{Ovelline:content}}";

inline constexpr std::string_view english =
    "The content below contains review annotations in CriticMarkup syntax:\n"
    "- {++ addition ++}        suggested addition\n"
    "- {-- deletion --}        suggested removal\n"
    "- {~~ old ~> new ~~}      suggested replacement\n"
    "- {>> comment <<}         my comment/question\n"
    "- {== highlight ==}       part I want to focus on\n"
    "\n"
    "---\n"
    "\n"
    "{{Ovelline:content}}";

} // namespace QuenfoldKit::AIPrompts
