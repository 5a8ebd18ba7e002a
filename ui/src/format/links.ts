/** Whether a catalog text is an address the shell opens (http or https); anything else makes no link. */
export function isWebLink(url: string | null | undefined): url is string {
  return typeof url === "string" && /^https?:\/\/\S+$/i.test(url.trim());
}
