// How decoded text reaches the document: runs of one format, held list
// text, paragraph ends.
#include "platform/rtf/rtfinterpreter.h"

namespace rtf {

void Interpreter::flushBytes()
{
    if (m_pendingBytes.isEmpty()) {
        return;
    }
    QString decoded;
    m_decoder.decode(m_pendingCodePage, m_pendingBytes, decoded);
    m_pendingBytes.clear();
    appendText(decoded);
}

void Interpreter::appendText(QStringView text)
{
    const CharState& state = top().chars;
    if (!isPictographic(codePageOf(state.font))) {
        appendStyled(text, state);
        return;
    }
    // A pictographic font draws its own codes; the Unicode characters its
    // glyphs were mapped to go to a face that has them.
    CharState standIn = state;
    standIn.standIn = true;
    qsizetype start = 0;
    while (start < text.size()) {
        const bool own = isFontOwnCode(text[start]);
        qsizetype end = start + 1;
        while (end < text.size() && isFontOwnCode(text[end]) == own) {
            ++end;
        }
        appendStyled(text.sliced(start, end - start), own ? state : standIn);
        start = end;
    }
}

void Interpreter::appendStyled(QStringView text, const CharState& state)
{
    if (m_collectingListText) {
        if (!m_listRuns.empty() && m_listRuns.back().second == state) {
            m_listRuns.back().first.append(text);
        } else if (m_listRuns.size() < 64) {
            m_listRuns.emplace_back(text.toString(), state);
        }
        return;
    }
    releaseListText();
    appendRun(text, state);
}

void Interpreter::appendRun(QStringView text, const CharState& state)
{
    if (!m_run.isEmpty() && !(m_runState == state)) {
        flushRun();
    }
    if (m_run.isEmpty()) {
        m_runState = state;
    }
    m_run.append(text);
}

void Interpreter::flushRun()
{
    // List text still held goes before whatever ends the run: a paragraph
    // or cell end, a picture, a page break.
    releaseListText();
    if (m_run.isEmpty()) {
        return;
    }
    // \uN pairs make surrogates; a half pair on its own would upset layout.
    const qsizetype n = m_run.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = m_run.at(i);
        if (c.isHighSurrogate() && i + 1 < n && m_run.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            m_run[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    m_builder.setTableLevel(tableLevel(), m_cellEdges);
    m_builder.appendText(m_run, charFormat(m_runState));
    m_run.clear();
}

void Interpreter::endParagraph()
{
    flushBytes();
    flushRun();
    m_builder.setTableLevel(tableLevel(), m_cellEdges);
    m_builder.endParagraph(blockFormat(top().para), charFormat(top().chars));
}

} // namespace rtf
