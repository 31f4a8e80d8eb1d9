// Reads the server's HTML error page as plain text, so that a notice can show
// its heading and message without ever inserting the server's markup.
// DOMParser builds an inert document: its scripts never run.

const MAX_MESSAGE_LENGTH = 600;

function collapse(text) {
  return (text || "").replace(/\s+/g, " ").trim();
}

export function readErrorPage(html) {
  const doc = new DOMParser().parseFromString(html || "", "text/html");
  // Links (the "start again" address) and scripts are not part of the message.
  doc.querySelectorAll("script, style, a, title").forEach((node) => node.remove());
  const heading = doc.querySelector("h1, h2, h3");
  const title = collapse(heading ? heading.textContent : "");
  const text = collapse(doc.body ? doc.body.textContent : "");
  // The message sits in the page's paragraphs; a lead-in such as "... could
  // not complete the request:" adds nothing to a notice.
  const paragraphs = [...doc.querySelectorAll("p")]
    .map((node) => collapse(node.textContent))
    .filter((line) => line && !line.endsWith(":"));
  let message = paragraphs.length ? paragraphs.join(" ") : text;
  if (!paragraphs.length && title && message.startsWith(title)) message = collapse(message.slice(title.length));
  if (message.length > MAX_MESSAGE_LENGTH) message = message.slice(0, MAX_MESSAGE_LENGTH - 1) + "…";
  return { title, message, text };
}
