// Local-time forms of instants, as the account and usage pages show them.

type When = string | number | Date;

function at(when: When): Date | null {
  const d = when instanceof Date ? when : new Date(when);
  return Number.isNaN(d.getTime()) ? null : d;
}

const hourMinute = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
const hourMinuteSecond = new Intl.DateTimeFormat("zh-CN", {
  hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
});
const dayAndTime = new Intl.DateTimeFormat("zh-CN", {
  month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit", hourCycle: "h23",
});

/** "15:04:05". */
export function clockTimeSeconds(when: When): string {
  const d = at(when);
  return d ? hourMinuteSecond.format(d) : "";
}

/** "3/10 15:04". */
export function dayTime(when: When): string {
  const d = at(when);
  return d ? dayAndTime.format(d) : "";
}

/** "15:04" for an instant on the same local day as `now`, else "3/10 15:04"; empty for a text that is no instant. */
export function timeOrDayTime(when: When, now: When = new Date()): string {
  const d = at(when);
  const today = at(now);
  if (!d) return "";
  const sameDay = today !== null && d.toDateString() === today.toDateString();
  return sameDay ? hourMinute.format(d) : dayAndTime.format(d);
}

/** "暂停到 15:04", with the date when the pause ends on another day than `now`. */
export function pauseUntilText(until: string, now: When = new Date()): string {
  return `暂停到 ${timeOrDayTime(until, now)}`;
}

/** The words of a pause chip: the block's own reason, or when it has none the time it ends. */
export function pauseText(until: string, reason: string | null | undefined, now: When = new Date()): string {
  return reason ? reason : pauseUntilText(until, now);
}
