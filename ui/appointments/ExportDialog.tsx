// Downloading the appointments of a date range as a spreadsheet. The service builds the file and
// enforces the one-year limit; the dialog only checks that the range is complete and ordered.
import { Download } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { failureMessage } from '../core/failures';
import { fetchAppointmentsExport } from './api';
import { DialogLayer } from './DialogLayer';
import { defaultExportRange, exportFileName, saveDownload } from './exportFile';

const texts = {
  title: 'تصدير المواعيد',
  intro: 'حمّل سجل المواعيد بصيغة Excel خلال فترة لا تتجاوز سنة واحدة.',
  from: 'من تاريخ',
  to: 'إلى تاريخ',
  missing: 'اختر تاريخ البداية والنهاية.',
  misordered: 'تاريخ البداية يجب أن يكون قبل تاريخ النهاية.',
  failed: 'تعذر تحميل ملف المواعيد.',
  cancel: 'إلغاء',
  download: 'تحميل Excel',
  downloading: 'جاري التحميل...',
};

export function ExportDialog({ onClose }: { onClose: () => void }) {
  const [range, setRange] = useState(() => defaultExportRange());
  const [downloading, setDownloading] = useState(false);
  const [error, setError] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (downloading) return;
    setError('');
    const { from, to } = range;
    if (!from || !to) {
      setError(texts.missing);
      return;
    }
    // YYYY-MM-DD text orders like the dates themselves.
    if (from > to) {
      setError(texts.misordered);
      return;
    }
    setDownloading(true);
    try {
      const file = await fetchAppointmentsExport(from, to);
      saveDownload(file.bytes, exportFileName(file.contentDisposition, from, to));
      onClose();
    } catch (failure) {
      console.error('The export failed', failure);
      setError(failureMessage(failure) || texts.failed);
    }
    setDownloading(false);
  };

  return (
    <DialogLayer level={55} width={460} labelledBy="export-title">
      <h2 id="export-title" className="dialog-title">
        {texts.title}
      </h2>
      <p className="muted">{texts.intro}</p>
      <form className="dialog-form" noValidate onSubmit={(event) => void submit(event)}>
        <div className="dialog-form-row">
          <label>
            {texts.from}
            <input type="date" required value={range.from} onChange={(e) => setRange({ ...range, from: e.target.value })} />
          </label>
          <label>
            {texts.to}
            <input type="date" required value={range.to} onChange={(e) => setRange({ ...range, to: e.target.value })} />
          </label>
        </div>
        {error && (
          <p className="export-error" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-actions">
          <button type="button" className="btn btn-ghost" disabled={downloading} onClick={onClose}>
            {texts.cancel}
          </button>
          <button type="submit" className="btn btn-primary" disabled={downloading}>
            <Download size={18} aria-hidden="true" />
            {downloading ? texts.downloading : texts.download}
          </button>
        </div>
      </form>
    </DialogLayer>
  );
}
