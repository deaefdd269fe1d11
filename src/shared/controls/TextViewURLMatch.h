#pragma once
// Turns the web addresses in a text view's text into clickable links: every
// link the detector finds whose text contains "http" gets the link (the
// absolute address) over its range, drawn in the link colour and underlined.
// Earlier links and text colours are removed first, so running it again
// leaves the same links. Addresses written without "http" (a bare host
// name, an e-mail address) stay plain text.
//
// Main thread only (it edits the view's document).

class QTextDocument;
class QTextEdit;

void matchURLTextStorage(QTextEdit* textView);
void matchURLTextStorage(QTextDocument* document);
