// Looking up a patient by name or phone and reading the earlier visits with their notes. Patients
// are the Workspace's appointments grouped by patient; the page sends nothing and works on a
// Workspace shown from the offline cache as well.
import { CalendarDays, Phone, Search, UserRound } from 'lucide-react';
import { useMemo, useState } from 'react';
import { historyStatusLabels, statusLabel, statusPillClass } from '../core/appointmentStatus';
import { PageHeading } from '../core/PageParts';
import type { ReadingPageProps } from '../core/pageProps';
import { idText } from '../core/records';
import { PatientList } from './PatientList';
import { UNNAMED_PATIENT, groupPatients, matchVisits, prepareVisits, visitsOfPatient, type Visit } from './patientHistory';

const texts = {
  title: 'سجل المريض',
  intro: 'ابحث بالاسم أو رقم الهاتف لرؤية الزيارات السابقة والملاحظات المسجلة.',
  searchLabel: 'بحث سريع',
  searchPlaceholder: 'اكتب اسم المريض أو رقم الهاتف...',
  noMatch: 'لا توجد زيارات مطابقة لهذا البحث.',
  noVisits: 'لا توجد زيارات مسجلة.',
  patientsTitle: 'المرضى المطابقون',
  noPhone: 'لا يوجد رقم',
  pickTitle: 'يرجى تحديد مريض',
  pickHint: 'اختر مريضاً من القائمة الجانبية لعرض السجل الطبي والزيارات السابقة الخاصة به.',
  noClinic: 'العيادة غير محددة',
  notesTitle: 'ملاحظات',
  noNotes: 'لا توجد ملاحظات مسجلة.',
};

function VisitCard({ visit }: { visit: Visit }) {
  const a = visit.appointment;
  return (
    <article className="glass-panel history-visit-card">
      <div className="panel-heading-row">
        <div>
          <h3>{a.patientName || UNNAMED_PATIENT}</h3>
          <span className="history-visit-phone muted">
            <Phone size={16} aria-hidden="true" />
            <bdi dir="ltr">{a.patientPhone || texts.noPhone}</bdi>
          </span>
        </div>
        <span className={statusPillClass(a.status)}>{statusLabel(historyStatusLabels, a.status)}</span>
      </div>
      <div className="history-visit-when">
        <span>
          <CalendarDays size={16} aria-hidden="true" />
          {`${a.appointmentDate ?? ''} · ${a.appointmentTime ?? ''}`}
        </span>
        <span className="muted">{a.clinicName || a.clinicAddress || texts.noClinic}</span>
      </div>
      <div className="history-notes">
        <strong>{texts.notesTitle}</strong>
        <p>{a.patientNotes || texts.noNotes}</p>
      </div>
    </article>
  );
}

export function PatientHistoryPage({ workspace }: ReadingPageProps) {
  const [searchText, setSearchText] = useState('');
  const [selectedKey, setSelectedKey] = useState<string | null>(null);

  // Derived only when the appointments, the search or the selection change, not on every drawing.
  const appointments = workspace.appointments;
  const index = useMemo(() => prepareVisits(appointments ?? []), [appointments]);
  const matching = useMemo(() => matchVisits(index, searchText), [index, searchText]);
  const patients = useMemo(() => groupPatients(index, matching), [index, matching]);
  const selectedVisits = useMemo(() => visitsOfPatient(index, matching, selectedKey), [index, matching, selectedKey]);

  const query = searchText.trim();
  return (
    <div className="history-page">
      <PageHeading title={texts.title} intro={texts.intro} />

      <section className="glass-panel history-search">
        <label htmlFor="history-search-input">
          <strong>{texts.searchLabel}</strong>
        </label>
        <div className="history-search-field">
          <Search size={20} aria-hidden="true" />
          <input
            id="history-search-input"
            type="search"
            // A phone fragment reads left to right as typed, a name right to left.
            dir="auto"
            value={searchText}
            placeholder={texts.searchPlaceholder}
            onChange={(event) => setSearchText(event.target.value)}
          />
        </div>
      </section>

      {matching.length === 0 ? (
        <section className="glass-panel history-empty">
          <p className="muted">{query === '' ? texts.noVisits : texts.noMatch}</p>
        </section>
      ) : (
        <div className="history-columns">
          <section className="glass-panel history-patients">
            <h2>{texts.patientsTitle}</h2>
            <PatientList patients={patients} selectedKey={selectedKey} onSelect={setSelectedKey} resetKey={searchText} />
          </section>
          <div className="history-visits">
            {selectedKey === null ? (
              <section className="glass-panel history-placeholder">
                <UserRound size={48} aria-hidden="true" />
                <h2>{texts.pickTitle}</h2>
                <p className="muted">{texts.pickHint}</p>
              </section>
            ) : (
              selectedVisits.map((visit) => <VisitCard key={idText(visit.appointment.id)} visit={visit} />)
            )}
          </div>
        </div>
      )}
    </div>
  );
}
