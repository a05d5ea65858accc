#pragma once

#include "text/Text.h"

// The window's fixed texts, in code page 936.
namespace vintrel::app_texts {

inline const Text kCaption = "Vintrel";
inline const Text kSearch = "\xCB\xD1\xCB\xF7";  // 搜索
inline const Text kSearchHint =
    "---\xC7\xEB\xCA\xE4\xC8\xEB\xCB\xD1\xCB\xF7\xC4\xDA\xC8\xDD---";  // ---请输入搜索内容---
inline const Text kColumnNumber = "\xD0\xF2\xBA\xC5";                  // 序号
inline const Text kColumnName = "\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6";    // 软件名称
inline const Text kColumnAddress =
    "\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7\xA3\xA8\xD3\xD2\xBC\xFC\xBF\xC9\xCF\xC2\xD4\xD8\xA3"
    "\xA9";  // 下载地址（右键可下载）
inline const Text kColumnSize = "\xC8\xED\xBC\xFE\xB4\xF3\xD0\xA1";     // 软件大小
inline const Text kColumnVersion = "\xC8\xED\xBC\xFE\xB0\xE6\xB1\xBE";  // 软件版本
inline const Text kMenu = "\xB2\xCB\xB5\xA5";                           // 菜单
inline const Text kDownloadChosen =
    "\xCF\xC2\xD4\xD8\xD1\xA1\xD6\xD0\xC8\xED\xBC\xFE";            // 下载选中软件
inline const Text kSettings = "\xC9\xE8\xD6\xC3\xC8\xED\xBC\xFE";  // 设置软件
inline const Text kMessageTitle = "\xCC\xE1\xCA\xBE";              // 提示
inline const Text kNothingFound =
    "\xCE\xB4\xCB\xD1\xCB\xF7\xB5\xBD\xCF\xE0\xB9\xD8\xC8\xED\xBC\xFE\xA3\xA1";  // 未搜索到相关软件！
inline const Text kNoRowChosen =
    "\xCE\xB4\xD1\xA1\xD6\xD0\xCF\xEE\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\xA3\xA1";  // 未选中项，无法下载！
inline const Text kFontFamily = "\xBA\xDA\xCC\xE5";                                      // 黑体

// Control names as the form keeps them.
inline const Text kSearchBoxName =
    "\xB1\xE0\xBC\xAD\xBF\xF2"
    "1";  // 编辑框1
inline const Text kSearchButtonName =
    "\xB0\xB4\xC5\xA5"
    "1";  // 按钮1
inline const Text kResultListName =
    "\xB3\xAC\xBC\xB6\xC1\xD0\xB1\xED\xBF\xF2"
    "1";  // 超级列表框1
inline const Text kServiceLogoName =
    "\xCD\xBC\xC6\xAC\xBF\xF2"
    "1";  // 图片框1
inline const Text kForumLogoName =
    "\xCD\xBC\xC6\xAC\xBF\xF2"
    "2";  // 图片框2
inline const Text kNoticeName =
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9"
    "1";  // 透明标签1

// The service's exact answer when nothing matches.
inline const Text kEmptyResultAnswer = R"({"errno":0,"errmsg":"","data":{"list":[],"total":0}})";

// Turns the answer's \u escapes into characters (JScript's unescape after "\" -> "%").
inline const Text kDecoderScript =
    R"(var unUnicode = function(str){return unescape(str.replace(/\\/g,"%"));})";

// The notice under the list: where the data comes from, why the program exists, where it is
// published. The two addresses are put in by Notice().
// 软件信息来源：Vintrel 演示软件目录（
inline const Text kNoticeSourceBefore =
    "\xC8\xED\xBC\xFE\xD0\xC5\xCF\xA2\xC0\xB4\xD4\xB4\xA3\xBAVintrel "
    "\xD1\xDD\xCA\xBE\xC8\xED\xBC\xFE\xC4\xBF\xC2\xBC\xA3\xA8";
inline const Text kNoticeSourceAfter = "\xA3\xA9";  // ）
// 本软件出于个人兴趣开发，仅供学习和研究使用，作者承诺不将其用于任何盈利目的。
inline const Text kNoticePurpose =
    "\xB1\xBE\xC8\xED\xBC\xFE\xB3\xF6\xD3\xDA\xB8\xF6\xC8\xCB\xD0\xCB\xC8\xA4\xBF\xAA\xB7\xA2\xA3"
    "\xAC\xBD\xF6\xB9\xA9\xD1\xA7\xCF\xB0\xBA\xCD\xD1\xD0\xBE\xBF\xCA\xB9\xD3\xC3\xA3\xAC\xD7\xF7"
    "\xD5\xDF\xB3\xD0\xC5\xB5\xB2\xBB\xBD\xAB\xC6\xE4\xD3\xC3\xD3\xDA\xC8\xCE\xBA\xCE\xD3\xAF\xC0"
    "\xFB\xC4\xBF\xB5\xC4\xA1\xA3";
// 本软件及其源代码仅在 Vintrel 社区论坛（
inline const Text kNoticeForumBefore =
    "\xB1\xBE\xC8\xED\xBC\xFE\xBC\xB0\xC6\xE4\xD4\xB4\xB4\xFA\xC2\xEB\xBD\xF6\xD4\xDA Vintrel "
    "\xC9\xE7\xC7\xF8\xC2\xDB\xCC\xB3\xA3\xA8";
// ）发布，从其他途径获得本软件造成的任何损失，开发者概不负责。
inline const Text kNoticeForumAfter =
    "\xA3\xA9\xB7\xA2\xB2\xBC\xA3\xAC\xB4\xD3\xC6\xE4\xCB\xFB\xCD\xBE\xBE\xB6\xBB\xF1\xB5\xC3\xB1"
    "\xBE\xC8\xED\xBC\xFE\xD4\xEC\xB3\xC9\xB5\xC4\xC8\xCE\xBA\xCE\xCB\xF0\xCA\xA7\xA3\xAC\xBF\xAA"
    "\xB7\xA2\xD5\xDF\xB8\xC5\xB2\xBB\xB8\xBA\xD4\xF0\xA1\xA3";

inline Text Notice(const Text& servicePage, const Text& forumPage) {
  return kNoticeSourceBefore + servicePage + kNoticeSourceAfter + "\r\n" + kNoticePurpose + "\r\n" +
         kNoticeForumBefore + forumPage + kNoticeForumAfter;
}

}  // namespace vintrel::app_texts
